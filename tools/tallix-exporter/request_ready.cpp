#include "request_ready.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace tallix::exporter {

namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
  return v;
}

// True when `body` holds a whole chunked body (its last chunk and the
// trailer's blank line), or is malformed (the HTTP library refuses it).
bool chunked_body_whole(std::string_view body) {
  size_t at = 0;
  for (;;) {
    const size_t line_end = body.find("\r\n", at);
    if (line_end == std::string_view::npos) return false;
    uint64_t size = 0;
    const char* first = body.data() + at;
    auto r = std::from_chars(first, body.data() + line_end, size, 16);
    if (r.ec != std::errc() || r.ptr == first) return true;
    at = line_end + 2;
    if (size == 0) break;
    if (size > body.size() - at) return false;  // also keeps at + size from wrapping
    at += static_cast<size_t>(size);
    if (body.size() - at < 2) return false;
    if (body.substr(at, 2) != "\r\n") return true;
    at += 2;
  }
  // Trailer lines, up to a blank one.
  for (;;) {
    const size_t line_end = body.find("\r\n", at);
    if (line_end == std::string_view::npos) return false;
    if (line_end == at) return true;
    at = line_end + 2;
  }
}

}  // namespace

bool request_ready(std::string_view received, size_t budget) {
  if (received.size() >= budget) return true;
  size_t end = received.find("\r\n\r\n");
  if (end == std::string_view::npos) return false;
  std::string_view header = received.substr(0, end + 2);
  uint64_t body = 0;
  for (size_t at = header.find("\r\n"); at != std::string_view::npos;) {
    size_t next = header.find("\r\n", at + 2);
    if (next == std::string_view::npos) break;
    std::string_view line = header.substr(at + 2, next - at - 2);
    at = next;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon), value = trim(line.substr(colon + 1));
    // The chunks are gathered here too, so that no worker waits for them.
    if (iequals(name, "Transfer-Encoding")) return chunked_body_whole(received.substr(end + 4));
    if (iequals(name, "Content-Length")) {
      auto r = std::from_chars(value.data(), value.data() + value.size(), body);
      // A length that does not parse or exceeds the budget is the HTTP
      // library's to refuse.
      if (r.ec != std::errc() || r.ptr != value.data() + value.size() || body >= budget) return true;
    }
  }
  return received.size() - (end + 4) >= body;
}

}  // namespace tallix::exporter
