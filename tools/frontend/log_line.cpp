/*
 * Builds each log line as one string, with the UTC time, program name and process id in front, and
 * hands it to standard error in a single write.
 */
#include "tallix_frontend/log_line.h"

#include <time.h>
#include <unistd.h>

namespace tallix::frontend {

namespace {

const char* g_program = "tallix";

}  // namespace

// Only the pointer is kept, so the name passed in must stay valid as long as lines are logged.
void set_log_program(const char* name) { g_program = name; }

std::string format_log_line(std::string_view program, long pid, long long unix_seconds,
                            std::string_view text) {
  const time_t t = static_cast<time_t>(unix_seconds);
  struct tm tm {};
  gmtime_r(&t, &tm);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::string line = stamp;
  line.append(" ").append(program).append("[").append(std::to_string(pid)).append("]: ").append(text);
  return line;
}

void log_line(std::string_view text) {
  std::string line =
      format_log_line(g_program, static_cast<long>(getpid()), static_cast<long long>(time(nullptr)), text);
  line.push_back('\n');
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace tallix::frontend
