// The tallix program itself against its embedded switch on a manual clock:
// each command's full output through -c, through a script on standard
// input and at the prompt under a pseudo-terminal, checked against the
// library's handlers called directly; exit statuses; bad input; the
// prompt's help, completion and history; Ctrl-C.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "capture.h"
#include "child_process.h"
#include "counter_fetch.h"
#include "eventually.h"
#include "shell_runner.h"
#include "statsd_process.h"
#include "tallix/handlers.h"
#include "tallix_platform/cli_command.h"
#include "tallix_platform/ifidx.h"
#include "tallix_platform/xport_socket.h"
#include "tallix_sim/control.h"
#include "tallix_sim/embedded.h"
#include "time_scale.h"
#include "wire/be.h"
#include "wire/messages.h"

namespace t = tallix::test;
namespace p = tallix::platform;
namespace attr = tallix::platform::cli_attr;
namespace cmdword = tallix::platform::cli_cmdword;

namespace {

const std::vector<std::string> kArgs = {"--manual-clock"};

// The number of interfaces of the default chassis.
size_t chassis_ports() {
  tallix::sim::SimConfig config;
  config.manual_clock = true;
  auto sw = tallix::sim::EmbeddedSwitch::start(config);
  return p::ifidx_ports().size();
}

struct HandlerCase {
  const char* line;
  int (*handler)(CliContext*);
  uint32_t cmd_word;
  std::function<void(p::CliCommand&)> args;
};

// The commands in the order the sessions run them. The summary view first
// moves the switch's clock one second (its two samples), so that the
// counters shown after it are not all zero; shows come before clears.
const std::vector<HandlerCase>& cases() {
  static const std::vector<HandlerCase> c = {
      {"show interface counters", nullptr, 0, [](p::CliCommand&) {}},
      {"show interface ethernet1/5 counters", show_intf_counters, 0,
       [](p::CliCommand& c) { c.arg_u32(attr::kClearInterface, 0x1A010005); }},
      {"show interface po2 counters", show_intf_counters, 0,
       [](p::CliCommand& c) { c.arg_u32(attr::kClearInterface, 0x22000002); }},
      {"show vlan counters 10-11,20", show_vlan_counters, 0,
       [](p::CliCommand& c) {
         c.vlan_ranges(attr::kVlanRangeList, {{10, 11}, {20, 20}});
       }},
      {"show vlan counters", show_vlan_counters, 0, [](p::CliCommand&) {}},
      {"show stats-service memstats", tallix_cli_show_memstats, 0, [](p::CliCommand&) {}},
      {"show stats-service fsm-log", tallix_cli_show_fsmlog, cmdword::kFsmLog, [](p::CliCommand&) {}},
      {"show stats-service fsm-log id 7", tallix_cli_show_fsmlog, cmdword::kFsmLog,
       [](p::CliCommand& c) { c.arg_u32(attr::kDumpId, 7); }},
      {"show stats-service debug all", tallix_cli_debug_show_all, cmdword::kDebugAll, [](p::CliCommand&) {}},
      {"show stats-service debug brief", tallix_cli_debug_show_all, cmdword::kDebugBrief,
       [](p::CliCommand&) {}},
      {"show stats-service debug id 10", tallix_cli_debug_show_all, cmdword::kDebugById,
       [](p::CliCommand& c) { c.arg_u32(attr::kDumpId, 10); }},
      {"show stats-service event-history sysevents", tallix_qorth_show_hist_sysev, cmdword::kHistoryService,
       [](p::CliCommand&) {}},
      {"show stats-service event-history debug", tallix_qorth_show_hist_debug, cmdword::kHistoryService,
       [](p::CliCommand&) {}},
      {"set port-rate interface ethernet1/5 rate 500", set_tallix_port_rate, 0,
       [](p::CliCommand& c) { c.arg_u32(attr::kRateInterface, 0x1A010005).arg_u32(attr::kRate, 500); }},
      {"clear counters interface e1/6", clear_intf_counters, 0,
       [](p::CliCommand& c) { c.arg_u32(attr::kClearInterface, 0x1A010006); }},
      {"clear counters interface all", clear_intf_counters, 0,
       [](p::CliCommand& c) { c.keyword(attr::kClearAllInterfaces); }},
      {"clear vlan counters 10-11,20", tallix_clear_vlan, 0,
       [](p::CliCommand& c) {
         c.vlan_ranges(attr::kVlanRangeList, {{10, 11}, {20, 20}});
       }},
      {"clear vlan counters", tallix_clear_vlan, 0, [](p::CliCommand&) {}},
  };
  return c;
}

// Wall-clock times (when the service started, when an event happened) differ
// from run to run; everything else must not.
std::string without_times(const std::string& text) {
  static const std::regex kTime("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]+)?Z");
  return std::regex_replace(text, kTime, "<time>");
}

// JSON without the wall-clock time of its sample (a manual clock is not the wall's).
std::string without_sample_time(const std::string& json) {
  static const std::regex kSampled("\"sampled_at_ns\": [0-9]+");
  return std::regex_replace(json, kSampled, "\"sampled_at_ns\": 0");
}

// What each command shows when the library's handler is called directly,
// in order, on a fresh switch; the summary view's output is left empty (the
// shell's own, checked on its own).
std::vector<std::string> reference_outputs() {
  tallix::sim::SimConfig config;
  config.manual_clock = true;
  auto sw = tallix::sim::EmbeddedSwitch::start(config);
  std::vector<std::string> out;
  for (const auto& c : cases()) {
    if (c.handler == nullptr) {
      // The summary's two requests, one second apart, so that the service's
      // request logs agree too.
      const auto ports = p::ifidx_ports();
      tallix::shell::Records first, second;
      EXPECT_EQ(
          tallix::shell::fetch_intf_records(1, ports.front().if_index, ports.back().if_index, 0, &first), 0u);
      sw->advance(std::chrono::seconds(1));
      EXPECT_EQ(
          tallix::shell::fetch_intf_records(1, ports.front().if_index, ports.back().if_index, 0, &second),
          0u);
      out.emplace_back();
      continue;
    }
    // A VLAN clear first asks which of its VLANs the table holds (what it
    // then says it cleared); an interface clear says what it cleared.
    std::string feedback;
    const std::string line = c.line;
    if (c.handler == tallix_clear_vlan) {
      std::vector<uint32_t> ids;
      if (line == "clear vlan counters")
        for (uint32_t v = 1; v <= 4094; ++v) ids.push_back(v);
      else
        ids = {10, 11, 20};
      tallix::shell::Records records;
      EXPECT_EQ(tallix::shell::fetch_vlan_records(1, ids, &records, nullptr), 0u);
      size_t present = 0;
      for (size_t i = 0; i < records.count(); ++i)
        if (tallix::wire::load_u32(records.at(i) + tallix::wire::rec::kResultOff) == 0) ++present;
      feedback = "cleared " + std::to_string(present) + " VLANs\n";
    } else if (line == "clear counters interface all") {
      feedback = "cleared " + std::to_string(p::ifidx_ports().size()) + " interfaces\n";
    } else if (line.rfind("clear counters interface ", 0) == 0) {
      feedback = "cleared 1 interface\n";
    }
    p::CliCommand cmd(1, c.cmd_word);
    c.args(cmd);
    t::StdoutCapture capture;
    std::fflush(stdout);
    cmd.run(c.handler);
    if (!cmd.pending_text().empty()) cli_print_flush(cmd.request());
    std::fflush(stdout);
    out.push_back(without_times(capture.take()) + feedback);
  }
  return out;
}

// Drops the summary view's lines from the front of a run's output.
std::string after_summary(const std::string& out) {
  const std::string end = "no errors or discards.\n";
  const size_t at = out.find(end);
  return at == std::string::npos ? out : out.substr(at + end.size());
}

TEST(ShellProgram, EachCommandThroughDashC) {
  const auto expected = reference_outputs();
  std::vector<std::string> args = kArgs;
  for (const auto& c : cases()) {
    args.push_back("-c");
    args.push_back(c.line);
  }
  // One program, every command in turn: the output is the handlers' outputs end to end.
  const t::ShellRun run = t::run_shell(args);
  std::string all;
  for (const auto& e : expected) all += e;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(without_times(after_summary(run.out)), all);
  for (size_t i = 1; i < cases().size(); ++i) {
    if (std::string(cases()[i].line).rfind("show", 0) == 0) {
      EXPECT_FALSE(expected[i].empty()) << cases()[i].line;
    }
  }
  EXPECT_NE(expected[1].find("L3 Routed bytes in              :"), std::string::npos);
  EXPECT_EQ(expected[1].find("L3 Routed bytes in              :0 \n"), std::string::npos)
      << "the clock moved";
}

TEST(ShellProgram, EachCommandAtThePrompt) {
  const auto expected = reference_outputs();
  t::PtyShell shell(kArgs);
  ASSERT_NE(shell.read_until(t::kPrompt), "");
  for (size_t i = 0; i < cases().size(); ++i) {
    const std::string got = shell.command(cases()[i].line);
    if (cases()[i].handler != nullptr) {
      EXPECT_EQ(without_times(got), expected[i]) << cases()[i].line;
    }
  }
  shell.type("exit\r");
  EXPECT_EQ(shell.wait_exit(), 0);
}

TEST(ShellProgram, ScriptOnStandardInput) {
  const auto expected = reference_outputs();
  std::string script = "# a script\n\n";
  for (const auto& c : cases()) script += std::string(c.line) + "\n";
  const t::ShellRun run = t::run_shell(kArgs, script);
  std::string all;
  for (const auto& e : expected) all += e;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(without_times(after_summary(run.out)), all);
}

TEST(ShellProgram, SummaryViewsAreTheSameOnEveryPath) {
  const char* line = "show interface counters";
  const t::ShellRun once = t::run_shell({"--manual-clock", "-c", line});
  ASSERT_EQ(once.status, 0) << once.err;
  // A header, one line per port of the default chassis, a footnote and the legend.
  EXPECT_EQ(static_cast<size_t>(std::count(once.out.begin(), once.out.end(), '\n')), 1 + chassis_ports() + 2);
  EXPECT_EQ(once.out.rfind("Interface ", 0), 0u);
  EXPECT_NE(once.out.find("\nEthernet1/1 "), std::string::npos);
  EXPECT_NE(once.out.find("\nport-channel"), std::string::npos);
  EXPECT_NE(once.out.find("over 1.0 s."), std::string::npos);
  EXPECT_EQ(t::run_shell({"--manual-clock"}, std::string(line) + "\n").out, once.out);
  t::PtyShell shell(kArgs);
  ASSERT_NE(shell.read_until(t::kPrompt), "");
  EXPECT_EQ(shell.command(line), once.out);
  // --json and "| json" are the same output.
  EXPECT_EQ(without_sample_time(t::run_shell({"--manual-clock", "--json", "-c", line}).out),
            without_sample_time(t::run_shell({"--manual-clock", "-c", std::string(line) + " | json"}).out));
}

TEST(ShellProgram, ConnectsToARunningDaemon) {
  // On a fresh run directory and a manual clock.
  tallix::test::StatsdProcess daemon;
  ASSERT_TRUE(daemon.start()) << daemon.log();
  const std::vector<std::string> commands = {"-c", "show interface ethernet1/5 counters",
                                             "-c", "show vlan counters 10-11",
                                             "-c", "show stats-service memstats"};
  std::vector<std::string> connect = {"--connect", daemon.run_dir()};
  connect.insert(connect.end(), commands.begin(), commands.end());
  std::vector<std::string> embedded = kArgs;
  embedded.insert(embedded.end(), commands.begin(), commands.end());
  const t::ShellRun over_socket = t::run_shell(connect);
  EXPECT_EQ(over_socket.status, 0) << over_socket.err;
  EXPECT_NE(over_socket.out.find("Getting counters for interface 0x1a010005\n Entries returned 1\n"),
            std::string::npos);
  // Both switches start at time 0 on a manual clock: the same counters either way.
  const t::ShellRun inside = t::run_shell(embedded);
  EXPECT_EQ(without_times(over_socket.out.substr(0, over_socket.out.find("Memory statistics"))),
            without_times(inside.out.substr(0, inside.out.find("Memory statistics"))));
  // A daemon on a manual clock is moved by the shell: the rates come out as inside.
  const std::string summary = "show interface counters | json";
  const t::ShellRun rates_socket =
      t::run_shell({"--connect", daemon.run_dir(), "--manual-clock", "-c", summary});
  const t::ShellRun rates_inside = t::run_shell({"--manual-clock", "-c", summary});
  EXPECT_EQ(rates_socket.status, 0) << rates_socket.err;
  EXPECT_NE(rates_socket.out.find("\"bits_in_per_sec\""), std::string::npos);
  EXPECT_EQ(without_sample_time(rates_socket.out), without_sample_time(rates_inside.out));
  // A daemon that is gone: one line saying so, no hang, no crash.
  daemon.stop();
  const t::ShellRun gone =
      t::run_shell({"--connect", daemon.run_dir(), "-c", "show interface ethernet1/5 counters"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "% show interface ethernet1/5 counters: no tallix-statsd answers in " +
                          daemon.run_dir() + ": Connection refused\n");
  const t::ShellRun nowhere =
      t::run_shell({"--connect", "/nonexistent/run-dir", "-c", "show vlan counters 10"});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_EQ(nowhere.err,
            "% show vlan counters 10: no tallix-statsd runs at /nonexistent/run-dir (there is no such "
            "directory; start one with: tallix-statsd --run-dir /nonexistent/run-dir)\n");
  // Help and the grammar need no daemon; the commands that do still fail.
  const t::ShellRun help = t::run_shell({"--connect", daemon.run_dir(), "-c", "help", "-c", "show vlan ?"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find("<vlan-list>"), std::string::npos);
}

// A watch over the socket outlives its daemon: refreshes fail while it is
// gone (killed), and go on when it serves the run directory again.
TEST(ShellProgram, WatchSurvivesADaemonRestart) {
  tallix::test::StatsdProcess daemon;
  ASSERT_TRUE(daemon.start());
  tallix::test::ChildProcess shell;
  ASSERT_TRUE(t::start_shell(&shell, {"--connect", daemon.run_dir(), "--manual-clock", "-c",
                                      "watch 1 show vlan counters brief 10", "-c", "show vlan counters 10"}));
  const auto tables = [&shell] {
    const std::string out = shell.log();
    size_t n = 0;
    for (size_t at = out.find("1 VLAN."); at != std::string::npos; at = out.find("1 VLAN.", at + 1)) ++n;
    return n;
  };
  // Killed once a table is out, started again once a refresh has failed,
  // and Ctrl-C once a table has come after that.
  ASSERT_TRUE(tallix::test::eventually([&] { return tables() > 0; })) << shell.report();
  daemon.kill_now();
  ASSERT_TRUE(tallix::test::eventually([&] {
    return shell.err().find("% show vlan counters brief 10: ") != std::string::npos;
  })) << shell.report();
  const size_t before_restart = tables();
  ASSERT_TRUE(daemon.start());
  ASSERT_TRUE(tallix::test::eventually([&] { return tables() > before_restart; })) << shell.report();
  shell.signal(SIGINT);
  EXPECT_EQ(shell.wait(tallix::test::scaled(std::chrono::milliseconds(10000))), 130)
      << shell.report();  // Ctrl-C ends it; no crash
  EXPECT_EQ(shell.log().find("Vlan Id"), std::string::npos);  // the command after the watch did not run
}

// A daemon restarted with another chassis while the prompt stays open: the
// shell's names are the new chassis', not refused from the old one.
TEST(ShellProgram, ThePromptLearnsTheChassisOfARestartedDaemon) {
  tallix::test::StatsdProcess daemon;
  ASSERT_TRUE(daemon.start());
  t::PtyShell shell({"--connect", daemon.run_dir(), "--no-pager"});
  ASSERT_NE(shell.read_until(t::kPrompt), "");
  EXPECT_NE(shell.command("show interface e1/5 counters").find("0x1a010005"), std::string::npos);
  const std::string chassis = daemon.run_dir() + "/other-chassis";
  {
    std::FILE* f = std::fopen(chassis.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("ethernet 3 1-4 10G\nvlan 5\n", f);
    std::fclose(f);
  }
  EXPECT_EQ(daemon.stop(), 0);
  daemon.set_extra_args({"--chassis", chassis});
  ASSERT_TRUE(daemon.start());
  const std::string got = shell.command("show interface e3/2 counters");
  EXPECT_NE(got.find("0x1a030002"), std::string::npos) << got;
  EXPECT_EQ(got.find("no interface"), std::string::npos) << got;
  // A name neither chassis has is still refused, with the new chassis' ports.
  EXPECT_NE(shell.command("show interface e1/5 counters").find("it has Ethernet3/1-4"), std::string::npos);
  shell.type("exit\r");
  EXPECT_EQ(shell.wait_exit(), 1);
}

struct BadCase {
  const char* line;
  const char* message;
};

TEST(ShellProgram, BadInputGetsOneLineAndExitStatusOne) {
  const BadCase bad[] = {
      {"show interfacez counters",
       "% unknown word 'interfacez' after 'show': expected 'interface', 'vlan' or 'stats-service'\n"},
      {"show interface ethernet3/1 counters",
       "% no interface Ethernet3/1 on this chassis (it has Ethernet1/1-48, Ethernet2/1-48, port-channel"},
      {"show vlan counters 20-10",
       "% VLAN range 20-10 in '20-10' runs backwards; expected first-last with first <= last\n"},
      {"set port-rate interface e1/5",
       "% incomplete command 'set port-rate interface e1/5': expected 'rate'\n"},
      {"set port-rate interface e1/5 rate 5000000000",
       "% 5000000000 is out of range for the sampling interval in seconds (1-3600; 0: the service's default, "
       "30): "
       "expected <0-4294967295>\n"},
      {"show vlan counters 99999999999",
       "% VLAN 99999999999 in '99999999999' is out of range; expected VLAN ids 1-4094\n"},
  };
  for (const auto& b : bad) {
    const t::ShellRun run = t::run_shell({"--manual-clock", "-c", b.line});
    EXPECT_EQ(run.status, 1) << b.line;
    EXPECT_EQ(run.out, "") << b.line;
    // A message that names the chassis' port-channels is checked up to them.
    const std::string message = b.message;
    if (message.back() == '\n') {
      EXPECT_EQ(run.err, message) << b.line;
    } else {
      EXPECT_EQ(run.err.substr(0, message.size()), message) << b.line;
    }
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << b.line;
  }
  // In a script the line number comes first, and the good lines still run.
  const t::ShellRun run =
      t::run_shell(kArgs, "show vlan counters 10\nshow vlan counterz\nshow vlan counters 11\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "line 2: % unknown word 'counterz' after 'show vlan': expected 'counters'\n");
  EXPECT_NE(run.out.find("Vlan Id                             :11 \n"), std::string::npos);
}

// Output that cannot be written: reported once, status 1, on every path; a
// reader that went away ends the shell quietly.
TEST(ShellProgram, LostOutputIsReportedOnceWithStatusOne) {
  struct Case {
    const char* what;
    const char* redirect;  // the shell's standard output, as sh sets it up
    const char* input;  // a script on standard input, or none (-c)
    const char* message;
  };
  const Case cases[] = {
      {"full disk, -c", ">/dev/full", nullptr,
       "tallix: cannot write standard output: No space left on device\n"},
      {"full disk, script", ">/dev/full", "show vlan counters 10\nshow interface counters\n",
       "tallix: cannot write standard output: No space left on device\n"},
      {"closed", ">&-", nullptr, "tallix: cannot write standard output: Bad file descriptor\n"},
      {"reader gone", "| (exec 0<&-)", nullptr, ""},
  };
  char dir[] = "/tmp/tallix-shell-out-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string err_file = std::string(dir) + "/err";
  const std::string status_file = std::string(dir) + "/status";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string cmd = "(";
    if (c.input != nullptr)
      cmd += "printf '" + std::string(c.input) + "' | " TALLIX_SHELL_BIN " --manual-clock";
    else
      cmd += TALLIX_SHELL_BIN " --manual-clock -c 'show vlan counters' -c 'show interface counters'";
    cmd += " 2>" + err_file + "; echo $? >" + status_file + ") " + c.redirect + "\n";
    const std::string script = std::string(dir) + "/run.sh";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
      std::fputs(cmd.c_str(), f);
      std::fclose(f);
    }
    std::system(("sh " + script + " 2>/dev/null").c_str());
    auto slurp = [](const std::string& path) {
      std::string out;
      if (FILE* f = std::fopen(path.c_str(), "r")) {
        for (int ch = std::fgetc(f); ch != EOF; ch = std::fgetc(f)) out += static_cast<char>(ch);
        std::fclose(f);
      }
      return out;
    };
    EXPECT_EQ(slurp(status_file), "1\n");
    EXPECT_EQ(slurp(err_file), c.message);
  }
  std::system(("rm -rf " + std::string(dir)).c_str());
}

TEST(ShellProgram, OptionsAndHelp) {
  const t::ShellRun help = t::run_shell({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* word :
       {"show interface <interface> counters", "clear vlan counters <vlan-list>",
        "set port-rate interface <interface> rate <0-4294967295>",
        "show stats-service event-history sysevents", "watch [<1-3600>] <show command>", "--connect"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  const t::ShellRun unknown = t::run_shell({"--bogus"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "tallix: unknown option '--bogus' (tallix --help lists them)\n");
  const t::ShellRun in_shell = t::run_shell({"--manual-clock", "-c", "help"});
  EXPECT_EQ(in_shell.status, 0);
  EXPECT_NE(in_shell.out.find("show vlan counters brief <vlan-list> [| json]"), std::string::npos);
}

TEST(ShellProgram, CtrlCStopsACommandWithStatus130) {
  // On the real clock the summary waits a second between its samples.
  const t::ShellRun run = t::run_shell({"-c", "show interface counters", "-c", "show vlan counters 10"}, "",
                                       std::chrono::milliseconds(500));
  EXPECT_EQ(run.status, 130);
  EXPECT_EQ(run.err, "% interrupted\n");
  EXPECT_EQ(run.out, "");  // the commands after it do not run
}

// Over the socket too: a daemon that never answers VLAN requests holds the
// walk in its receive wait, and Ctrl-C ends it there, not when the wait
// (seconds) is over.
TEST(ShellProgram, CtrlCStopsAWaitForTheDaemonsReply) {
  tallix::test::StatsdProcess daemon;
  ASSERT_TRUE(daemon.start()) << daemon.log();
  ASSERT_TRUE(p::xport_use_socket(daemon.run_dir()));
  ASSERT_EQ(tallix::sim::control_set_fault(
                7, {tallix::sim::FaultKind::kNoReply, 0, 0, TALLIX_OPC_GET_VLAN_COUNTERS}),
            0);
  p::xport_use_inproc();
  const auto t0 = std::chrono::steady_clock::now();
  const t::ShellRun run = t::run_shell({"--connect", daemon.run_dir(), "-c", "show vlan counters"}, "",
                                       std::chrono::milliseconds(500));
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_EQ(run.err, "% interrupted\n");
  EXPECT_LT(took, std::chrono::seconds(3));
}

TEST(ShellPrompt, QuestionMarkTabAndHistory) {
  t::PtyShell shell(kArgs);
  ASSERT_NE(shell.read_until(t::kPrompt), "");
  shell.type("show ?");
  const std::string help = shell.read_until("tallix# show ");
  EXPECT_NE(help.find("  interface          interface counters\n"), std::string::npos) << help;
  EXPECT_NE(help.find("  stats-service "), std::string::npos) << help;
  shell.type("\x15");  // Ctrl-U: drop the line
  // Tab completes a keyword and an interface name.
  shell.type("sh\t");
  EXPECT_NE(shell.read_until("show "), "");
  shell.type("vl\t");
  EXPECT_NE(shell.read_until("vlan "), "");
  shell.type("co\t10\r");
  EXPECT_NE(shell.read_until("Vlan Id                             :10 \n"), "");
  EXPECT_NE(shell.read_until(t::kPrompt), "");
  // Up arrow brings the last command back.
  shell.type("\x1b[A\r");
  EXPECT_NE(shell.read_until("Vlan Id                             :10 \n"), "");
  EXPECT_NE(shell.read_until(t::kPrompt), "");
  // Bad input at the prompt: one line, and the prompt comes back.
  EXPECT_EQ(shell.command("show vlan counters 5-"),
            "% bad VLAN list '5-': range '5-' has no last VLAN id; expected VLAN ids 1-4094 and ranges, e.g. "
            "10-11,20\n");
  shell.type("exit\r");
  // A command at the prompt failed: the prompt's exit status says so.
  EXPECT_EQ(shell.wait_exit(), 1);
}

// Paging is decided by the terminal: on a terminal, output longer than a
// page goes through $PAGER; a short one, a pipe, --no-pager and terminal
// length 0 do not page.
TEST(ShellPrompt, LongOutputIsPagedOnATerminalOnly) {
  setenv("PAGER", "sed s/^/PAGED:/", 1);
  {
    t::PtyShell shell(kArgs);
    ASSERT_NE(shell.read_until(t::kPrompt), "");
    EXPECT_EQ(shell.command("terminal length 10"), "");
    const std::string long_one = shell.command("show vlan counters 10-11");
    EXPECT_NE(long_one.find("PAGED:Vlan Id                             :10 \n"), std::string::npos)
        << long_one;
    const std::string short_one = shell.command("show vlan counters 10 | include Vlan Id");
    EXPECT_EQ(short_one, "Vlan Id                             :10 \n");
    EXPECT_EQ(shell.command("terminal length 0"), "");
    EXPECT_EQ(shell.command("show vlan counters 10-11").find("PAGED:"), std::string::npos);
    shell.type("exit\r");
    EXPECT_EQ(shell.wait_exit(), 0);
  }
  {
    std::vector<std::string> args = kArgs;
    args.push_back("--no-pager");
    t::PtyShell shell(args);
    ASSERT_NE(shell.read_until(t::kPrompt), "");
    EXPECT_EQ(shell.command("terminal length 10"), "");
    EXPECT_EQ(shell.command("show vlan counters 10-11").find("PAGED:"), std::string::npos);
    shell.type("exit\r");
    EXPECT_EQ(shell.wait_exit(), 0);
  }
  const t::ShellRun piped =
      t::run_shell({"--manual-clock", "-c", "terminal length 10", "-c", "show vlan counters 10-11"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out.find("PAGED:"), std::string::npos);
  unsetenv("PAGER");
}

TEST(ShellPrompt, CtrlCStopsAWatchAndLeavesThePrompt) {
  t::PtyShell shell(kArgs);
  ASSERT_NE(shell.read_until(t::kPrompt), "");
  shell.type("watch 1 show vlan counters brief 10-12\r");
  ASSERT_NE(shell.read_until("3 VLANs."), "");
  ASSERT_NE(shell.read_until("3 VLANs."), "");  // a second refresh
  shell.type("\x03");
  EXPECT_NE(shell.read_until(t::kPrompt), "");
  // Ctrl-C at the prompt drops the line and the shell goes on.
  shell.type("show vlan cou\x03");
  EXPECT_NE(shell.read_until(t::kPrompt), "");
  EXPECT_NE(shell.command("show vlan counters 11").find(":11 \n"), std::string::npos);
  shell.type("exit\r");
  EXPECT_EQ(shell.wait_exit(), 0);
}

// Switch-CLI habits from a script and at the prompt: the bare clear clears
// every interface, and asks first only where a person answers; the one-port
// view and the answer about error counters.
TEST(ShellPrompt, ClearCountersAsksAtThePromptOnly) {
  const std::string all = "cleared " + std::to_string(chassis_ports()) + " interfaces\n";
  const t::ShellRun script =
      t::run_shell({"--manual-clock", "-c", "clear counters", "-c", "show interface e1/1"});
  EXPECT_EQ(script.status, 0) << script.err;
  EXPECT_EQ(script.out.rfind(all, 0), 0u) << script.out;
  EXPECT_EQ(script.out.find("[confirm]"), std::string::npos);
  EXPECT_NE(script.out.find("\nEthernet1/1 "), std::string::npos) << script.out;
  EXPECT_NE(script.out.find("Ethernet1/1 (if_index 0x1a010001): counters last cleared 20"), std::string::npos)
      << script.out;
  const t::ShellRun errors = t::run_shell({"--manual-clock", "-c", "show interface counters errors"});
  EXPECT_EQ(errors.status, 0);
  EXPECT_EQ(errors.out.rfind("The statistics service counts no errors or discards", 0), 0u);

  t::PtyShell shell(kArgs);
  ASSERT_NE(shell.read_until(t::kPrompt), "");
  shell.type("clear counters\r");
  ASSERT_NE(shell.read_until("? [confirm] "), "");
  shell.type("n\r");
  EXPECT_EQ(shell.read_until(t::kPrompt), "n\nnothing cleared\n" + std::string(t::kPrompt));
  shell.type("clear counters\r");
  ASSERT_NE(shell.read_until("[confirm] "), "");
  shell.type("\r");  // Enter confirms, as on a switch
  EXPECT_EQ(shell.read_until(t::kPrompt), "\n" + all + t::kPrompt);
  shell.type("exit\r");
  EXPECT_EQ(shell.wait_exit(), 0);
}

}  // namespace
