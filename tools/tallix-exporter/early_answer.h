// Requests the exporter refuses whatever follows their request line: every
// method but GET and HEAD. They are answered by the reception's thread as
// soon as the request line is in, without a worker and without reading a
// body (one that has no length would otherwise hold its reader until the
// request deadline):
//   - POST, PUT, PATCH, DELETE, OPTIONS on the metrics path: 405 with
//     Allow: GET, HEAD;
//   - those methods on any other path: 404;
//   - any other method (TRACE, CONNECT, one HTTP does not know): 400;
//   - a request line longer than kMaxRequestLine, whatever its method: 414.
// The answer closes the connection, since the rest of the request is never
// read.
#ifndef TALLIX_EXPORTER_EARLY_ANSWER_H
#define TALLIX_EXPORTER_EARLY_ANSWER_H

#include <cstddef>
#include <string_view>

namespace tallix::exporter {

// The longest request line served, in bytes (its end of line not counted).
inline constexpr size_t kMaxRequestLine = 8192;

// The whole answer (status line, headers, body) to the request that
// `received` begins, when its request line is in and names a method that is
// not GET or HEAD; empty otherwise (the request goes to a worker once whole,
// or is still arriving).
// `metrics_path`: where the metrics are served (405 there, 404 elsewhere).
std::string_view early_answer(std::string_view received, std::string_view metrics_path = "/metrics");

}  // namespace tallix::exporter

#endif
