/*
 * Decides from the bytes received so far whether a request gets a fixed answer before the rest of
 * it arrives. Length is checked first, so an overlong GET is refused too; then GET and HEAD give
 * an empty view, and other methods are sorted by name and path. A non-empty view points at a
 * static array, so it stays valid after the call.
 */
#include "early_answer.h"

namespace tallix::exporter {

namespace {

// Each Content-Length is that of the body after the blank line.
constexpr char k405[] =
    "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 56\r\nConnection: close\r\n\r\n"
    "405 method not allowed: the metrics answer GET and HEAD\n";
constexpr char k404[] =
    "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 19\r\n"
    "Connection: close\r\n\r\n404 page not found\n";
constexpr char k400[] =
    "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 60\r\n"
    "Connection: close\r\n\r\n400 bad request: the exporter answers GET and HEAD requests\n";

constexpr char k414[] =
    "HTTP/1.1 414 URI Too Long\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 48\r\n"
    "Connection: close\r\n\r\n414 uri too long: the request line passes 8 KiB\n";

constexpr std::string_view kRefusedOnMetrics[] = {"POST", "PUT", "PATCH", "DELETE", "OPTIONS"};

bool is_metrics_path(std::string_view target, std::string_view metrics_path) {
  const size_t query = target.find('?');
  // Without a '?' find gives npos and substr keeps the whole target; "/metrics?x=1" compares as
  // "/metrics".
  return target.substr(0, query) == metrics_path;
}

}  // namespace

std::string_view early_answer(std::string_view received, std::string_view metrics_path) {
  const size_t line_end = received.find('\n');
  // Without a line feed the line may still be growing, so the result stays empty until more than
  // 8192 bytes are in.
  if (line_end == std::string_view::npos)
    return received.size() > kMaxRequestLine ? k414 : std::string_view();
  if (line_end > kMaxRequestLine) return k414;
  std::string_view line = received.substr(0, line_end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const size_t sp = line.find(' ');
  const std::string_view method = line.substr(0, sp);
  if (method == "GET" || method == "HEAD") return {};
  // npos + 1 wraps to 0, so without this check a line holding only a method would become its own
  // target.
  const std::string_view rest = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
  const std::string_view target = rest.substr(0, rest.find(' '));
  for (std::string_view m : kRefusedOnMetrics)
    if (method == m)
      return is_metrics_path(target, metrics_path) ? std::string_view(k405) : std::string_view(k404);
  return k400;
}

}  // namespace tallix::exporter
