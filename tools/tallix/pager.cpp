#include "pager.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "interrupt.h"
#include "output.h"

namespace tallix::shell {

int terminal_rows() {
  struct winsize ws = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_row;
}

int terminal_columns() {
  struct winsize ws = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

// The text through the pager when it is longer than a page; false when it
// was not paged (and is still to be written).
bool page(const Session& s, const std::string& text) {
  if (!s.pager || s.page_lines == 0 || output_failed()) return false;
  const int rows = s.page_lines > 0 ? s.page_lines : terminal_rows();
  if (rows <= 0) return false;
  size_t lines = 0;
  for (char ch : text) lines += ch == '\n' ? 1 : 0;
  if (lines < static_cast<size_t>(rows)) return false;
  const char* pager = std::getenv("PAGER");
  const std::string command = pager != nullptr && pager[0] != '\0' ? pager : "less -FRX";
  std::fflush(stdout);
  // $PAGER is the operator's own setting and may carry options (less -R):
  // the shell runs it as a command line, as every pager user expects.
  FILE* to = popen(command.c_str(), "w");  // NOLINT(cert-env33-c)
  if (to == nullptr) return false;
  // A pager the operator quit early (EPIPE) is no failure of the output.
  std::fwrite(text.data(), 1, text.size(), to);
  pclose(to);
  clear_interrupt();
  return true;
}

}  // namespace tallix::shell
