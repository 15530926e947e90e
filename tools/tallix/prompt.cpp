#include "prompt.h"

#include <histedit.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "dispatch.h"
#include "help.h"
#include "interrupt.h"
#include "output.h"

namespace tallix::shell {

namespace {

Session* g_session = nullptr;  // the prompt's session, for the editor's key functions
// Where the prompt, the echo of typing and the answers to ? and Tab go: the
// terminal. With standard output piped (`tallix | tee log`) that is standard
// error, so the operator still sees a prompt; command output stays on
// standard output.
FILE* g_term = stdout;

const char* prompt_text(EditLine*) { return "tallix# "; }

std::string line_before_cursor(EditLine* el) {
  const LineInfo* li = el_line(el);
  return std::string(li->buffer, static_cast<size_t>(li->cursor - li->buffer));
}

std::string partial_word(const std::string& line) {
  const size_t blank = line.find_last_of(" \t");
  return blank == std::string::npos ? line : line.substr(blank + 1);
}

unsigned char on_help_key(EditLine* el, int) {
  const std::string line = line_before_cursor(el);
  std::string text = help_text(line, g_session->ports);
  std::fputs("?\n", g_term);
  std::fputs(text.c_str(), g_term);
  std::fflush(g_term);
  return CC_REDISPLAY;
}

unsigned char on_tab_key(EditLine* el, int) {
  const std::string line = line_before_cursor(el);
  const std::string partial = partial_word(line);
  const std::vector<std::string> words = completions(line, g_session->ports);
  if (words.empty()) return CC_REFRESH_BEEP;
  if (words.size() == 1) {
    el_deletestr(el, static_cast<int>(partial.size()));
    el_insertstr(el, (words[0] + " ").c_str());
    return CC_REFRESH;
  }
  // Extend to what every choice shares; list them when that adds nothing.
  std::string common = words[0];
  for (const auto& w : words) {
    size_t n = 0;
    while (n < common.size() && n < w.size() &&
           std::tolower(static_cast<unsigned char>(common[n])) ==
               std::tolower(static_cast<unsigned char>(w[n])))
      ++n;
    common.resize(n);
  }
  if (common.size() > partial.size()) {
    el_deletestr(el, static_cast<int>(partial.size()));
    el_insertstr(el, common.c_str());
    return CC_REFRESH;
  }
  std::string out = "\n";
  size_t col = 0;
  for (const auto& w : words) {
    if (col + w.size() + 2 > 78) {
      out += "\n";
      col = 0;
    }
    out += w + "  ";
    col += w.size() + 2;
  }
  out += "\n";
  std::fputs(out.c_str(), g_term);
  std::fflush(g_term);
  return CC_REDISPLAY;
}

bool blank(const char* line) {
  for (const char* c = line; *c != '\0'; ++c)
    if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') return false;
  return true;
}

// A question at the prompt: Enter or y goes ahead, anything else (n, Ctrl-C,
// Ctrl-D) does not, as switch prompts ask "[confirm]". The line is read from
// the terminal as typed (the editor has left it in its usual mode).
bool confirm(const std::string& question) {
  std::fputs(question.c_str(), g_term);
  std::fflush(g_term);
  std::string answer;
  char ch = 0;
  while (true) {
    const ssize_t n = read(STDIN_FILENO, &ch, 1);
    if (n != 1) {
      std::fputs("\n", g_term);
      return false;
    }
    if (ch == '\n' || ch == '\r') break;
    answer += ch;
  }
  size_t at = 0;
  while (at < answer.size() && (answer[at] == ' ' || answer[at] == '\t')) ++at;
  return at == answer.size() || answer[at] == 'y' || answer[at] == 'Y';
}

}  // namespace

int run_prompt(Session& s) {
  g_session = &s;
  s.confirm = confirm;
  g_term = !isatty(STDOUT_FILENO) && isatty(STDERR_FILENO) ? stderr : stdout;
  EditLine* el = el_init("tallix", stdin, g_term, stderr);
  History* hist = history_init();
  HistEvent ev;
  history(hist, &ev, H_SETSIZE, 1000);
  history(hist, &ev, H_SETUNIQUE, 1);
  el_set(el, EL_PROMPT, prompt_text);
  el_set(el, EL_EDITOR, "emacs");
  el_set(el, EL_HIST, history, hist);
  el_set(el, EL_ADDFN, "tallix-complete", "complete the word", on_tab_key);
  el_set(el, EL_BIND, "^I", "tallix-complete", nullptr);
  el_set(el, EL_ADDFN, "tallix-help", "list what may come next", on_help_key);
  el_set(el, EL_BIND, "?", "tallix-help", nullptr);
  std::fputs(
      "tallix shell: 'help' lists the commands, '?' what may come next, Tab completes, 'exit' leaves.\n",
      g_term);
  std::fflush(g_term);
  int status = 0;
  while (true) {
    clear_interrupt();
    int count = 0;
    errno = 0;
    const char* line = el_gets(el, &count);
    if (line == nullptr || count <= 0) {
      if (interrupted() || errno == EINTR) {
        // Ctrl-C at the prompt drops the line being typed.
        std::fputs("\n", g_term);
        std::fflush(g_term);
        continue;
      }
      std::fputs("\n", g_term);
      break;  // end of input (Ctrl-D)
    }
    if (!blank(line)) history(hist, &ev, H_ENTER, line);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const Outcome o = run_line(s, text);
    if (o == Outcome::kExit || output_failed()) break;
    // A command that failed makes the prompt's exit status 1, as a script's.
    if (o == Outcome::kFailed) status = 1;
  }
  history_end(hist);
  el_end(el);
  g_session = nullptr;
  s.confirm = nullptr;
  return status;
}

}  // namespace tallix::shell
