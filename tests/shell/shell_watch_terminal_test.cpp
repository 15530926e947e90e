// The shell on a real terminal (tmux). A watch: each refresh drawn over the
// last leaves nothing of an earlier frame, the prompt line, a clear's mark
// and footnote included, and fits a terminal made smaller while it runs. A
// failing command: its handler's lines, then the failure, paged or not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "shell_runner.h"
#include "statsd_process.h"

namespace t = tallix::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* kTmux = "/usr/bin/tmux";

// A detached tmux session on a server of its own, running one command. Each
// has a socket of its own: a server killed a moment ago may still hold the
// last one's.
class Tmux {
 public:
  Tmux(const std::string& command, int cols, int rows)
      : socket_("tallix-test-" + std::to_string(getpid()) + "-" + std::to_string(next_id_++)) {
    run("new-session -d -s w -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " '" + command +
        "'");
  }
  ~Tmux() { run("kill-server"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::string run(const std::string& args) const {
    std::string out;
    FILE* p = popen((std::string(kTmux) + " -L " + socket_ + " " + args + " 2>/dev/null").c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
  }
  // The screen as it shows now, one line a row (trailing blanks dropped).
  std::vector<std::string> screen() const {
    std::vector<std::string> lines;
    std::istringstream in(run("capture-pane -p -t w"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }
  // Waits until the screen satisfies `ok` (a failure of the test when it
  // does not within `limit`); the last screen seen.
  template <class F>
  std::vector<std::string> wait_for(F ok, std::chrono::seconds limit = 20s) const {
    std::vector<std::string> s;
    if (!tallix::test::eventually(
            [&] {
              s = screen();
              return ok(s);
            },
            limit, 50ms)) {
      std::string shown;
      for (const auto& line : s) shown += line + "\n";
      ADD_FAILURE() << "the screen did not come to what the test waits for within " << limit.count()
                    << " s; it shows:\n"
                    << shown;
    }
    return s;
  }

 private:
  static inline int next_id_ = 0;
  std::string socket_;
};

bool has(const std::vector<std::string>& screen, const std::string& text) {
  for (const auto& l : screen)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

std::string dump(const std::vector<std::string>& screen) {
  std::string out = "screen:\n";
  for (const auto& l : screen) out += "|" + l + "\n";
  return out;
}

// Every row is one of the frame's own lines, whole: the header, the table
// and its notes; no prompt, no piece of a wrapped line, no row of an
// earlier frame.
void expect_clean_frame(const std::vector<std::string>& screen, size_t cols) {
  ASSERT_FALSE(screen.empty());
  EXPECT_EQ(screen.front().rfind("Every 1 s: show interface Ethernet1/1-3 counters", 0), 0u) << dump(screen);
  for (const auto& l : screen) {
    EXPECT_LE(l.size(), cols) << dump(screen);
    const bool known = l.empty() || l.rfind("Every ", 0) == 0 || l.rfind("Interface ", 0) == 0 ||
                       l.rfind("Ethernet1/", 0) == 0 || l.rfind("Rates ", 0) == 0 ||
                       l.rfind("Bytes and packets", 0) == 0;
    EXPECT_TRUE(known) << "'" << l << "' " << dump(screen);
    EXPECT_EQ(l.find("tallix#"), std::string::npos) << dump(screen);
  }
}

TEST(WatchOnATerminal, RefreshesLeaveNothingOfEarlierFramesAfterAClearAndAResize) {
  if (access(kTmux, X_OK) != 0) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
  // A daemon on the wall's clock: a clear's time is known, so its row shows
  // a rate, the mark and the footnote in the one refresh after it.
  t::StatsdProcess daemon("", false);
  ASSERT_TRUE(daemon.start()) << daemon.log();
  char state[] = "/tmp/tallix-watch-state-XXXXXX";
  ASSERT_NE(mkdtemp(state), nullptr);
  Tmux tmux("env LANG=C LC_ALL=C XDG_STATE_HOME=" + std::string(state) + " " + TALLIX_SHELL_BIN +
                " --connect " + daemon.run_dir(),
            160, 30);
  ASSERT_TRUE(has(tmux.wait_for([](const auto& s) { return has(s, "tallix#"); }), "tallix#"));
  tmux.run("send-keys -t w 'watch 1 show interface e1/1-3 counters' Enter");
  auto s = tmux.wait_for([](const auto& x) { return has(x, "Ethernet1/3 ") && has(x, "Trend"); });
  expect_clean_frame(s, 160);

  const t::ShellRun clear =
      t::run_shell({"--connect", daemon.run_dir(), "-c", "clear counters interface e1/2"});
  ASSERT_EQ(clear.status, 0) << clear.err;
  s = tmux.wait_for([](const auto& x) { return has(x, "cleared between the samples"); });
  ASSERT_TRUE(has(s, "cleared between the samples")) << dump(s);
  expect_clean_frame(s, 160);
  // The next refresh has no clear in it: the mark and the footnote are gone.
  s = tmux.wait_for(
      [](const auto& x) { return !has(x, "cleared between the samples") && has(x, "Ethernet1/3 "); });
  expect_clean_frame(s, 160);
  for (const auto& l : s) EXPECT_NE(l.substr(l.size() >= 2 ? l.size() - 2 : 0), " *") << dump(s);

  // Smaller: the frame is cut to the width and the height, the header in view.
  tmux.run("resize-window -t w -x 60 -y 8");
  const std::string before = tmux.run("capture-pane -p -t w");
  s = tmux.wait_for([&](const auto&) { return tmux.run("capture-pane -p -t w") != before; });
  s = tmux.wait_for([](const auto& x) { return has(x, "more lines"); });
  EXPECT_LE(s.size(), 8u) << dump(s);
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.front().rfind("Every 1 s:", 0), 0u) << dump(s);
  for (const auto& l : s) {
    EXPECT_LE(l.size(), 60u) << dump(s);
    EXPECT_EQ(l.find("tallix#"), std::string::npos) << dump(s);
  }
  tmux.run("send-keys -t w C-c");
  tmux.wait_for([](const auto& x) { return has(x, "tallix#"); });
  std::system(("rm -rf " + std::string(state)).c_str());
}

// The row of the screen that holds `text`, the first from `from` on; the
// screen's size when none does.
size_t row_of(const std::vector<std::string>& screen, const std::string& text, size_t from = 0) {
  for (size_t k = from; k < screen.size(); ++k)
    if (screen[k].find(text) != std::string::npos) return k;
  return screen.size();
}

TEST(FailureOnATerminal, TheFailureLineComesAfterTheHandlersLinesPagedOrNot) {
  if (access(kTmux, X_OK) != 0) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
  struct Case {
    const char* name;
    const char* options;
    const char* setting;  // typed before the command; empty: none
    bool paged;
  };
  // The pager marks the lines it was given, so the screen tells whether the
  // text went through it.
  for (const Case& c : {Case{"paged", "", "terminal length 1", true},
                        Case{"terminal length 0", "", "terminal length 0", false},
                        Case{"--no-pager", " --no-pager", "", false}}) {
    SCOPED_TRACE(c.name);
    char state[] = "/tmp/tallix-pager-state-XXXXXX";
    ASSERT_NE(mkdtemp(state), nullptr);
    Tmux tmux("env LANG=C LC_ALL=C PAGER=\"sed s/^/paged:/\" XDG_STATE_HOME=" + std::string(state) + " " +
                  TALLIX_SHELL_BIN + " --manual-clock" + c.options,
              120, 30);
    ASSERT_TRUE(has(tmux.wait_for([](const auto& s) { return has(s, "tallix#"); }), "tallix#"));
    if (c.setting[0] != '\0') tmux.run(std::string("send-keys -t w '") + c.setting + "' Enter");
    tmux.run("send-keys -t w 'show stats-service debug id 0x1234' Enter");
    const auto s = tmux.wait_for([](const auto& x) {
      const size_t failure = row_of(x, "% show stats-service debug id 4660: ");
      return failure < x.size() && row_of(x, "tallix#", failure) < x.size();
    });
    const size_t handler = row_of(s, "Dump tallix_debug_eng_print_all failed");
    const size_t failure = row_of(s, "% show stats-service debug id 4660: the dump failed");
    ASSERT_LT(handler, s.size()) << dump(s);
    ASSERT_LT(failure, s.size()) << dump(s);
    EXPECT_LT(handler, failure) << dump(s);
    EXPECT_EQ(s[handler].rfind("paged:", 0) == 0, c.paged) << dump(s);
    EXPECT_EQ(s[failure].rfind("% ", 0), 0u)
        << "the failure line is the shell's own, not the pager's: " << dump(s);
    tmux.run("send-keys -t w 'exit' Enter");
    std::system(("rm -rf " + std::string(state)).c_str());
  }
}

}  // namespace
