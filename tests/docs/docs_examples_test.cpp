// The command examples of the docs, run as a reader would run them, so an
// example that no longer works fails here. A block is marked by an HTML
// comment on a line before it (invisible where the Markdown is shown):
//
//   <!-- docs-test: session -->   a transcript: "tallix# CMD" runs CMD in the
//                                 shell on the embedded switch (or on a
//                                 daemon, when the transcript was opened
//                                 with "$ tallix --connect DIR"), "$ CMD"
//                                 runs a program; the lines after each are
//                                 what it prints
//   <!-- docs-test: commands -->  shell command lines, each to exit 0
//
// Paths are the reader's: build/default/ is this build, /tmp/tallix-demo
// (and the docs' other run directories) a daemon the test starts for the
// block, "tallix-statsd ... &" that daemon itself. "tallix-exporter ... &"
// starts an exporter for the rest of the block on a free port, which then
// stands for 127.0.0.1:9417 in the block's commands and output.
//
// What is checked of a command's shown output: a message (a line starting
// with "%" or with the program's name and a colon) and any line without
// digits must be printed as it is (spaces aside); a line of figures must
// have a printed line that starts with the same first word and holds its
// words without digits in the same order. "..." stands for lines left out.
// A command whose first shown line is a message must fail (any non-zero
// status), every other command must exit 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "exporter_port.h"
#include "statsd_process.h"

namespace tallix::test {
namespace {

constexpr std::chrono::seconds kCommandLimit{10};

struct Command {
  bool in_shell = false;  // "tallix# CMD", else "$ CMD" or a command line
  std::string text;
  std::vector<std::string> shown;  // what the doc shows it print
};

struct Block {
  std::string file;  // relative to the source tree
  int line = 0;  // of the marker
  std::string kind;  // "session" or "commands"
  std::vector<std::string> lines;
};

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

std::string squeeze(const std::string& s) {
  std::string out;
  for (const auto& w : words(s)) out += (out.empty() ? "" : " ") + w;
  return out;
}

bool has_digit(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Every marked block of one Markdown file: the fenced block or the indented
// one that follows its marker.
void blocks_of(const std::string& rel, std::vector<Block>* out) {
  static const std::regex marker(R"(^<!-- docs-test: (session|commands) -->\s*$)");
  const auto lines = read_lines(std::string(TALLIX_SOURCE_DIR) + "/" + rel);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, marker)) continue;
    Block b{rel, static_cast<int>(i + 1), m[1], {}};
    size_t k = i + 1;
    while (k < lines.size() && trim(lines[k]).empty()) ++k;
    if (k < lines.size() && starts_with(lines[k], "```")) {
      for (++k; k < lines.size() && !starts_with(lines[k], "```"); ++k) b.lines.push_back(lines[k]);
    } else {
      for (; k < lines.size() && (starts_with(lines[k], "    ") || trim(lines[k]).empty()); ++k)
        b.lines.push_back(lines[k].size() >= 4 ? lines[k].substr(4) : "");
      while (!b.lines.empty() && trim(b.lines.back()).empty()) b.lines.pop_back();
    }
    out->push_back(std::move(b));
  }
}

std::vector<Block> all_blocks() {
  std::vector<Block> blocks;
  blocks_of("README.md", &blocks);
  std::vector<std::string> docs;
  for (const auto& e : std::filesystem::directory_iterator(std::string(TALLIX_SOURCE_DIR) + "/docs"))
    if (e.path().extension() == ".md") docs.push_back("docs/" + e.path().filename().string());
  std::sort(docs.begin(), docs.end());
  for (const auto& d : docs) blocks_of(d, &blocks);
  return blocks;
}

// The environment of every command: this build's programs first on PATH,
// state and caches in the test's own directory.
class Runner {
 public:
  explicit Runner(const std::string& home) : home_(home) {}

  std::vector<std::string> env() const {
    const char* path = std::getenv("PATH");
    return {"/usr/bin/env",
            "-u",
            "TALLIX_XPORT",
            "-u",
            "TALLIX_RUN_DIR",
            "PATH=" + std::string(TALLIX_BUILD_DIR) + "/bin:" + (path != nullptr ? path : "/usr/bin:/bin"),
            "HOME=" + home_,
            "XDG_STATE_HOME=" + home_ + "/state",
            "XDG_CONFIG_HOME=" + home_ + "/config",
            "XDG_CACHE_HOME=" + home_ + "/cache",
            "PAGER=cat",
            "LSAN_OPTIONS=suppressions=" TALLIX_SHELL_LSAN_SUPP};
  }

  int sh(const std::string& line, std::string* out) const {
    auto argv = env();
    argv.insert(argv.end(), {"/bin/sh", "-c", line});
    return run_command(argv, kCommandLimit, out);
  }

 private:
  std::string home_;
};

// The reader's paths made this build's and this test's.
std::string localise(std::string line, const std::string& run_dir, int exporter_port = 0) {
  static const std::regex build(R"((^|[\s"'=])build/default/)");
  static const std::regex run(R"(/tmp/(tallix-demo|tallix-run|lab)\b)");
  static const std::regex listen(R"(127\.0\.0\.1:9417\b)");
  line = std::regex_replace(line, build, "$1" + std::string(TALLIX_BUILD_DIR) + "/");
  if (exporter_port > 0)
    line = std::regex_replace(line, listen, "127.0.0.1:" + std::to_string(exporter_port));
  return std::regex_replace(line, run, run_dir);
}

std::string strip_comment(const std::string& line) {
  // A comment is "#" after white space, outside quotes.
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '#' && i > 0 && std::isspace(static_cast<unsigned char>(line[i - 1])) != 0) {
      return trim(line.substr(0, i));
    }
  }
  return trim(line);
}

bool is_message(const std::string& shown, const Command& c) {
  if (starts_with(trim(shown), "%")) return true;
  const auto w = words(c.text);
  if (c.in_shell || w.empty()) return false;
  const std::string program = w[0].substr(w[0].rfind('/') + 1);
  return starts_with(shown, program + ": ");
}

// Whether the printed output shows what the doc says it does; why not in *why.
bool output_matches(const Command& c, const std::string& printed, std::string* why) {
  std::vector<std::string> lines;
  std::istringstream in(printed);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  for (const auto& shown : c.shown) {
    const std::string want = squeeze(shown);
    if (want.empty() || want == "...") continue;
    bool found = false;
    if (is_message(shown, c) || !has_digit(want)) {
      found =
          std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return squeeze(l) == want; });
    } else {
      const auto w = words(want);
      std::vector<std::string> fixed;
      for (const auto& x : w)
        if (!has_digit(x)) fixed.push_back(x);
      found = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        const auto got = words(l);
        if (got.empty() || got[0] != w[0]) return false;
        size_t k = 0;
        for (const auto& g : got)
          if (k < fixed.size() && g == fixed[k]) ++k;
        return k == fixed.size();
      });
    }
    if (!found) {
      *why = "the doc shows\n    " + shown + "\nbut it printed\n" + printed;
      return false;
    }
  }
  return true;
}

// What a failing test's parameter prints as.
void PrintTo(const Block& b, std::ostream* os) { *os << b.file << ":" << b.line; }

std::string describe(const ::testing::TestParamInfo<Block>& info) {
  std::string name = info.param.file + "_" + std::to_string(info.param.line);
  for (auto& ch : name)
    if (std::isalnum(static_cast<unsigned char>(ch)) == 0) ch = '_';
  return name;
}

class DocsExample : public ::testing::TestWithParam<Block> {
 protected:
  void SetUp() override {
    home_ = make_temp_dir("tallix-docs-home");
    run_dir_ = make_temp_dir("tallix-docs-run");
  }
  void TearDown() override {
    exporter_.reset();
    daemon_.reset();
    remove_tree(home_);
    remove_tree(run_dir_);
  }

  // The daemon of the block, started once on its run directory.
  void start_daemon() {
    if (daemon_) return;
    daemon_ = std::make_unique<StatsdProcess>(run_dir_, /*manual_clock=*/false);
    ASSERT_TRUE(daemon_->start()) << daemon_->log();
  }

  // An exporter for the rest of the block, as the line starts it, on a free
  // port: the line's own --listen, if any, is the reader's and is replaced.
  void start_exporter(const std::string& text, const std::string& where) {
    static const std::regex listen(R"(\s--listen[ =]\S+)");
    std::string line = std::regex_replace(localise(text.substr(0, text.size() - 1), run_dir_), listen, "");
    line += " --listen 127.0.0.1:0";
    auto argv = Runner(home_).env();
    argv.insert(argv.end(), {"/bin/sh", "-c", "exec " + line});
    exporter_ = std::make_unique<ChildProcess>(argv, home_ + "/exporter.log");
    exporter_port_ = exporter_port(*exporter_);
    ASSERT_GT(exporter_port_, 0) << where << ": " << text << " did not listen\n" << exporter_->log();
  }

  void run(const Command& c, const std::string& where) {
    const Runner runner(home_);
    std::string line = c.text;
    if (c.in_shell) {
      // One command a run: -c runs it as typed at the prompt.
      std::string quoted;
      for (const char ch : line) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
      line = "tallix " + (daemon_ ? "--connect " + run_dir_ : std::string("--manual-clock")) + " -c '" +
             quoted + "'";
    } else {
      line = localise(line, run_dir_, exporter_port_);
    }
    std::string out;
    const auto begin = std::chrono::steady_clock::now();
    const int status = runner.sh(line, &out);
    const auto took = std::chrono::steady_clock::now() - begin;
    ASSERT_LT(took, kCommandLimit) << where << ": " << c.text << " did not end";
    const bool fails = !c.shown.empty() && is_message(c.shown.front(), c);
    if (fails)
      EXPECT_NE(status, 0) << where << ": " << c.text << " was to fail\n" << out;
    else
      EXPECT_EQ(status, 0) << where << ": " << c.text << "\n" << out;
    Command shown = c;
    for (auto& l : shown.shown) l = localise(l, run_dir_, exporter_port_);
    std::string why;
    EXPECT_TRUE(output_matches(shown, out, &why)) << where << ": " << c.text << "\n" << why;
  }

  std::string home_, run_dir_;
  std::unique_ptr<StatsdProcess> daemon_;
  std::unique_ptr<ChildProcess> exporter_;
  int exporter_port_ = 0;
};

TEST_P(DocsExample, Runs) {
  const Block& b = GetParam();
  ASSERT_FALSE(b.lines.empty()) << b.file << ":" << b.line << ": a marker without a block after it";
  static const std::regex statsd_background(R"(^\S*tallix-statsd\b.*&$)");
  static const std::regex exporter_background(R"(^\S*tallix-exporter\b.*&$)");

  std::vector<Command> commands;
  if (b.kind == "commands") {
    std::string pending;
    for (const auto& raw : b.lines) {
      std::string l = strip_comment(raw);
      if (!l.empty() && l.back() == '\\') {
        pending += l.substr(0, l.size() - 1) + " ";
        continue;
      }
      l = pending + l;
      pending.clear();
      if (!l.empty()) commands.push_back(Command{false, l, {}});
    }
  } else {
    for (const auto& l : b.lines) {
      if (starts_with(l, "tallix# ")) {
        commands.push_back(Command{true, trim(l.substr(8)), {}});
      } else if (starts_with(l, "$ ")) {
        commands.push_back(Command{false, trim(l.substr(2)), {}});
      } else if (!commands.empty()) {
        commands.back().shown.push_back(l);
      }
    }
  }
  ASSERT_FALSE(commands.empty()) << b.file << ":" << b.line << ": no command in the block";

  for (size_t i = 0; i < commands.size(); ++i) {
    const Command& c = commands[i];
    const std::string where = b.file + ":" + std::to_string(b.line);
    if (!c.in_shell && i + 1 < commands.size() && commands[i + 1].in_shell) {
      // "$ scripts/run" or "$ tallix --connect DIR": it opens the prompt of
      // the commands that follow; they run one by one instead.
      if (c.text.find("--connect") != std::string::npos) start_daemon();
      continue;
    }
    if (c.in_shell && (c.text == "exit" || c.text == "quit")) continue;
    if (std::regex_match(c.text, statsd_background)) {
      start_daemon();
      continue;
    }
    if (std::regex_match(c.text, exporter_background)) {
      start_exporter(c.text, where);
      if (HasFatalFailure()) return;
      continue;
    }
    ASSERT_NE(c.text.back(), '&') << where
                                  << ": only tallix-statsd and tallix-exporter start in the background: "
                                  << c.text;
    run(c, where);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Marked, DocsExample, ::testing::ValuesIn(all_blocks()), describe);

// The marked blocks are found at all (a marker the reader cannot see is
// easily lost in an edit).
TEST(DocsExamples, TheDocsMarkTheirExamples) {
  EXPECT_GE(all_blocks().size(), 10u) << "a marked example was dropped: lower this only with the example";
}

}  // namespace
}  // namespace tallix::test
