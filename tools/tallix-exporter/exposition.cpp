#include "exposition.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tallix::exporter {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when there is none
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF,
// cut short).
size_t utf8_sequence_len(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  size_t len;
  uint32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return 0;  // overlong
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;  // surrogate
  if (cp > 0x10FFFF) return 0;
  return len;
}

std::string sample_name(const Family& f) {
  return f.type == MetricType::kCounter ? f.name + "_total" : f.name;
}

void append_labels(std::string* out, const Labels& labels) {
  if (labels.empty()) return;
  out->push_back('{');
  bool first = true;
  for (const auto& [name, value] : labels) {
    if (!first) out->push_back(',');
    first = false;
    out->append(name);
    out->append("=\"");
    out->append(escape_label_value(value));
    out->push_back('"');
  }
  out->push_back('}');
}

void append_sample(std::string* out, const std::string& name, const Labels& labels,
                   const std::string& value) {
  out->append(name);
  append_labels(out, labels);
  out->push_back(' ');
  out->append(value);
  out->push_back('\n');
}

const char* type_word(MetricType t) { return t == MetricType::kCounter ? "counter" : "gauge"; }

}  // namespace

std::string format_u64(uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string format_double(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string format_unix_time(uint64_t sec, uint32_t nsec) {
  char buf[40];
  int n = std::snprintf(buf, sizeof buf, "%llu.%09u", static_cast<unsigned long long>(sec), nsec);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string escape_label_value(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size();) {
    char c = v[i];
    if (c == '\\') {
      out.append("\\\\");
    } else if (c == '"') {
      out.append("\\\"");
    } else if (c == '\n') {
      out.append("\\n");
    } else {
      size_t len = utf8_sequence_len(v, i);
      if (len == 0) {
        out.append("\xEF\xBF\xBD");  // U+FFFD for the one offending byte
        ++i;
        continue;
      }
      out.append(v.substr(i, len));
      i += len;
      continue;
    }
    ++i;
  }
  return out;
}

std::string escape_help(std::string_view v, Format f) {
  std::string out;
  out.reserve(v.size());
  for (char c : v) {
    if (c == '\\') {
      out.append("\\\\");
    } else if (c == '\n') {
      out.append("\\n");
    } else if (c == '"' && f == Format::kOpenMetrics100) {
      out.append("\\\"");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string render(const std::vector<Family>& families, Format f) {
  std::string out;
  for (const Family& fam : families) {
    std::string name = sample_name(fam);
    if (f == Format::kText004) {
      out.append("# HELP ").append(name).append(" ").append(escape_help(fam.help, f)).append("\n");
      out.append("# TYPE ").append(name).append(" ").append(type_word(fam.type)).append("\n");
      for (const Series& s : fam.series) append_sample(&out, name, s.labels, s.value);
      continue;
    }
    out.append("# TYPE ").append(fam.name).append(" ").append(type_word(fam.type)).append("\n");
    if (!fam.unit.empty()) out.append("# UNIT ").append(fam.name).append(" ").append(fam.unit).append("\n");
    out.append("# HELP ").append(fam.name).append(" ").append(escape_help(fam.help, f)).append("\n");
    for (const Series& s : fam.series) {
      append_sample(&out, name, s.labels, s.value);
      if (fam.type == MetricType::kCounter && s.created)
        append_sample(&out, fam.name + "_created", s.labels, *s.created);
    }
  }
  if (f == Format::kOpenMetrics100) out.append("# EOF\n");
  return out;
}

}  // namespace tallix::exporter
