// The daemons' log lines on standard error:
//   2026-12-25T04:00:52Z tallix-statsd[4242]: serving 100 interfaces ...
// The program name is set once at start-up.
#ifndef TALLIX_FRONTEND_LOG_LINE_H
#define TALLIX_FRONTEND_LOG_LINE_H

#include <string>
#include <string_view>

namespace tallix::frontend {

// The name the lines carry; call before the first line (and before threads).
void set_log_program(const char* name);

// One line, written with one write() so that lines of concurrent threads do
// not interleave.
void log_line(std::string_view text);

// The line log_line writes, without its newline (for tests).
std::string format_log_line(std::string_view program, long pid, long long unix_seconds,
                            std::string_view text);

}  // namespace tallix::frontend

#endif
