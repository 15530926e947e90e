/*
 * Chooses between the two exposition formats in one pass over the Accept header, element by
 * element, keeping the best quality seen for each format. Each element becomes a media range with
 * its quality in thousandths, so that comparing is integer work. An element that cannot be parsed
 * is skipped while the others still count. OpenMetrics has to win outright, so a tie or an empty
 * header ends in the text format.
 */
#include "negotiation.h"

#include <cctype>
#include <charconv>
#include <string>

namespace tallix::exporter {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a header
// byte above 127 is where char is signed.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A quality value "0", "0.5", "1", "1.000" as thousandths; -1 when malformed.
int parse_q(std::string_view v) {
  v = trim(v);
  if (v.empty() || (v[0] != '0' && v[0] != '1')) return -1;
  int whole = v[0] - '0';
  int frac = 0;
  size_t digits = 0;
  if (v.size() > 1) {
    if (v[1] != '.') return -1;
    for (size_t i = 2; i < v.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(v[i])) || ++digits > 3) return -1;
      frac = frac * 10 + (v[i] - '0');
    }
    // Pads to three digits: "0.5" leaves frac 5 after one digit, and two rounds make it 500.
    for (size_t d = digits; d < 3; ++d) frac *= 10;
  }
  int q = whole * 1000 + frac;
  // A leading 1 allows zeros only after it: "1.001" comes to 1001 and is refused.
  return q > 1000 ? -1 : q;
}

struct MediaRange {
  std::string type;  // "application/openmetrics-text", "text/plain", "*/*", ...
  std::string version;  // "" when absent
  int q = 1000;
};

// Cuts the type off first, then one parameter per round. Parameters without '=' are passed over;
// false, for an empty type or a bad q, tells the caller to drop the whole element.
bool parse_range(std::string_view part, MediaRange* out) {
  size_t semi = part.find(';');
  out->type = lower(trim(part.substr(0, semi)));
  if (out->type.empty()) return false;
  while (semi != std::string_view::npos) {
    part.remove_prefix(semi + 1);
    semi = part.find(';');
    std::string_view param = trim(part.substr(0, semi));
    size_t eq = param.find('=');
    if (eq == std::string_view::npos) continue;
    std::string name = lower(trim(param.substr(0, eq)));
    std::string_view value = trim(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (name == "q") {
      out->q = parse_q(value);
      if (out->q < 0) return false;
    } else if (name == "version") {
      out->version = std::string(value);
    }
  }
  return true;
}

}  // namespace

Format negotiate_format(std::string_view accept) {
  int om_q = -1, text_q = -1;
  while (!accept.empty()) {
    size_t comma = accept.find(',');
    std::string_view part = accept.substr(0, comma);
    accept = comma == std::string_view::npos ? std::string_view() : accept.substr(comma + 1);
    MediaRange r;
    if (!parse_range(part, &r)) continue;
    if (r.type == "application/openmetrics-text") {
      if (r.version.empty() || r.version == "1.0.0") om_q = std::max(om_q, r.q);
    } else if (r.type == "text/plain") {
      if (r.version.empty() || r.version == "0.0.4") text_q = std::max(text_q, r.q);
    } else if (r.type == "text/*" || r.type == "*/*") {
      text_q = std::max(text_q, r.q);
    }
  }
  return om_q > 0 && om_q > text_q ? Format::kOpenMetrics100 : Format::kText004;
}

std::string_view content_type(Format f) {
  return f == Format::kOpenMetrics100 ? "application/openmetrics-text; version=1.0.0; charset=utf-8"
                                      : "text/plain; version=0.0.4; charset=utf-8";
}

}  // namespace tallix::exporter
