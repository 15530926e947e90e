// The tallix-exporter program itself: its command line, a scrape of its
// embedded switch in both formats, a daemon that is not there (the default
// is the daemon, never made-up traffic), and a clean stop on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <thread>
#include <vector>

#include "child_process.h"
#include "eventually.h"
#include "exporter_port.h"
#include "statsd_process.h"
#include "tallix/constants.h"
#include "tallix_platform/xport_socket.h"
#include "tallix_sim/control.h"
#include "time_scale.h"

using namespace tallix::test;
using namespace std::chrono_literals;

namespace {

// Runs the real exporter as a child process and judges it from outside, by exit status, log text
// and HTTP replies. The fixture gives each test a temporary directory for logs and run
// directories. Tests that scrape listen on port 0, read the chosen port back from the running
// child, and require it to be positive before the first request. The daemon tests also start a
// statsd process and wait for one successful scrape before they disturb it, so that a later
// failure comes from the disturbance and not from a slow start.
httplib::Result get_metrics(int port, const char* accept) {
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(5);
  // Far above the 1 s receive wait the daemon tests configure, so a slow scrape still comes back
  // as a reply whose body can be checked, not as a client timeout.
  c.set_read_timeout(20);
  httplib::Headers h;
  // Null leaves the choice of format to the exporter, which is then expected to answer in text
  // 0.0.4.
  if (accept) h.emplace("Accept", accept);
  return c.Get("/metrics", h);
}

class ExporterBinary : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir("tallix-exporter-test"); }
  // Runs after the test body has returned, so the child process objects declared there are already
  // destroyed when their log directory is removed.
  void TearDown() override { remove_tree(dir_); }
  std::string dir_;
};

}  // namespace

TEST_F(ExporterBinary, HelpAndBadCommandLines) {
  std::string out;
  EXPECT_EQ(run_command({TALLIX_EXPORTER_PATH, "--help"}, 30s, &out), 0);
  // rfind with start position 0 can match at the very beginning alone, which makes this a prefix
  // test.
  EXPECT_EQ(out.rfind("usage: tallix-exporter", 0), 0u) << out;
  EXPECT_EQ(run_command({TALLIX_EXPORTER_PATH, "--listen", "nowhere"}, 30s, &out), 2);
  // Compares the whole output, so the error must be this one line with no usage text after it.
  // Status 2 marks a bad command line; a well-formed one that cannot be carried out gives 1, as
  // below.
  EXPECT_EQ(out,
            "tallix-exporter: --listen: 'nowhere' is not ADDR:PORT (a port from 0 to 65535; [IPV6]:PORT)\n");
  // A run directory others may write to is refused, not used.
  std::string open_dir = dir_ + "/open";
  ASSERT_EQ(mkdir(open_dir.c_str(), 0700), 0);
  // mkdir's mode is cut down by the umask, for example 0777 to 0755 under 022. chmod ignores the
  // umask, so the directory really is open to others.
  ASSERT_EQ(chmod(open_dir.c_str(), 0777), 0);
  EXPECT_EQ(run_command({TALLIX_EXPORTER_PATH, "--connect", open_dir}, 30s, &out), 1);
  EXPECT_NE(out.find("cannot use the run directory " + open_dir), std::string::npos) << out;
}

TEST_F(ExporterBinary, AnAddressItCannotListenOnIsReportedWithTheReason) {
  // Stays in scope to the end of the test and so keeps its port occupied while the second exporter
  // tries to bind it.
  ChildProcess first({TALLIX_EXPORTER_PATH, "--embedded", "--listen", "127.0.0.1:0"}, dir_ + "/first.log");
  int port = exporter_port(first);
  ASSERT_GT(port, 0) << first.log();
  std::string out;
  EXPECT_EQ(run_command({TALLIX_EXPORTER_PATH, "--embedded", "--listen", "127.0.0.1:" + std::to_string(port)},
                        30s, &out),
            1);
  EXPECT_NE(out.find("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(EADDRINUSE)),
            std::string::npos)
      << out;
}

TEST_F(ExporterBinary, EveryListenAddressServesTheTelemetryPath) {
  // Both spellings of the listen option are given once each, and both addresses must be served:
  // the second adds to the first and does not replace it.
  ChildProcess exporter({TALLIX_EXPORTER_PATH, "--embedded", "--web.listen-address", "127.0.0.1:0",
                         "--listen", "127.0.0.1:0", "--web.telemetry-path", "/switch/metrics"},
                        dir_ + "/exporter.log");
  int ports[2] = {-1, -1};
  ASSERT_TRUE(eventually(
      [&] {
        // Static, so the pattern is compiled once although the lambda is polled. Both addresses
        // must stand in one message, in groups 1 and 2.
        static const std::regex re(
            "listening on http://127\\.0\\.0\\.1:([0-9]+)/switch/metrics, "
            "http://127\\.0\\.0\\.1:([0-9]+)/switch/metrics");
        std::smatch m;
        // The match results point into this string, so it has to be a named copy that outlives the
        // search.
        const std::string log = exporter.log();
        // An exporter that has exited will not log the line any more, so true ends the wait early.
        // The ports are then still -1, and the check after the wait fails with the log.
        if (!std::regex_search(log, m, re)) return !exporter.running();
        ports[0] = std::stoi(m[1]);
        ports[1] = std::stoi(m[2]);
        return true;
      },
      20s));
  ASSERT_GT(ports[0], 0) << exporter.log();
  ASSERT_NE(ports[0], ports[1]);
  for (int port : ports) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(20);
    auto res = c.Get("/switch/metrics");
    ASSERT_TRUE(res) << port;
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("tallix_scrape_success 1"), std::string::npos);
    // Moving the telemetry path takes the default one away: 404 here, while a wrong method on the
    // path that exists gives 405.
    res = c.Get("/metrics");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    res = c.Post("/switch/metrics", "x", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 405);
    res = c.Get("/");
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find("href=\"/switch/metrics\""), std::string::npos) << res->body;
  }
}

TEST_F(ExporterBinary, ServesTheEmbeddedSwitchInBothFormatsAndStopsCleanly) {
  ChildProcess exporter({TALLIX_EXPORTER_PATH, "--embedded", "--listen", "127.0.0.1:0"},
                        dir_ + "/exporter.log");
  int port = exporter_port(exporter);
  ASSERT_GT(port, 0) << exporter.log();
  EXPECT_NE(exporter.log().find("a demo"), std::string::npos) << exporter.log();

  auto text = get_metrics(port, nullptr);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  // The newlines on both sides tie the match to a whole sample line, so a HELP or TYPE line that
  // mentions the name, or a value such as 10, does not count.
  EXPECT_NE(text->body.find("\ntallix_scrape_success 1\n"), std::string::npos) << text->body.substr(0, 400);
  EXPECT_NE(text->body.find("# TYPE tallix_interface_bytes_total counter\n"), std::string::npos);
  // Ends at the space before the value, because the traffic counters keep no fixed number to
  // compare with.
  EXPECT_NE(text->body.find("tallix_interface_bytes_total{interface=\"Ethernet1/1\",if_index=\"0x1a010001\","
                            "direction=\"in\",kind=\"routed\"} "),
            std::string::npos);
  EXPECT_NE(text->body.find("tallix_vlan_l2_bytes_total{vlan=\"4094\",kind=\"broadcast\"} "),
            std::string::npos);

  // Without a q parameter an entry has quality 1, so OpenMetrics beats the text format at 0.5.
  auto om = get_metrics(port, "application/openmetrics-text;version=1.0.0,text/plain;version=0.0.4;q=0.5");
  ASSERT_TRUE(om);
  EXPECT_EQ(om->get_header_value("Content-Type"),
            "application/openmetrics-text; version=1.0.0; charset=utf-8");
  // OpenMetrics metadata names the family without _total; the text format above has the suffix in
  // its TYPE line.
  EXPECT_NE(om->body.find("# TYPE tallix_interface_bytes counter\n# UNIT tallix_interface_bytes bytes\n"),
            std::string::npos);
  // size() is unsigned: for a body shorter than the six characters of the end marker, the
  // subtraction below would wrap around and substr would throw.
  ASSERT_GE(om->body.size(), 6u);
  EXPECT_EQ(om->body.substr(om->body.size() - 6), "# EOF\n");

  EXPECT_EQ(exporter.stop(), 0) << exporter.log();  // exit status 0 on SIGTERM
  EXPECT_NE(exporter.log().find("stopping on SIGTERM"), std::string::npos);
}

// With no options the exporter serves the daemon of the default run
// directory; a daemon that is not there (its directory not even made yet, or
// nobody listening in it) is one line at start and failed scrapes, never the
// embedded switch's made-up traffic.
TEST_F(ExporterBinary, ADaemonThatIsNotThereIsOneLineAndFailedScrapes) {
  std::string made = dir_ + "/made";
  ASSERT_EQ(mkdir(made.c_str(), 0700), 0);
  // args are appended to the common command line; env holds the child's additional environment
  // settings.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
  };
  // The first case finds its existing but unattended directory through the environment; the second
  // names a directory that was not created.
  const Case cases[] = {
      {"no_options", {}, {"TALLIX_RUN_DIR=" + made}},
      {"missing_dir", {"--connect", dir_ + "/not-yet"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {TALLIX_EXPORTER_PATH, "--listen", "127.0.0.1:0"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildProcess exporter(argv, dir_ + "/" + c.name + ".log", c.env);
    int port = exporter_port(exporter);
    ASSERT_GT(port, 0) << c.name << ": " << exporter.log();
    // Three scrapes, so that a message logged on each failure would show up as extra lines in the
    // count below.
    for (int i = 0; i < 3; ++i) {
      auto res = get_metrics(port, nullptr);
      ASSERT_TRUE(res) << c.name;
      // A failed collection is still a successful HTTP exchange; the failure is told by the
      // success metric in the body.
      EXPECT_EQ(res->status, 200);
      EXPECT_NE(res->body.find("\ntallix_scrape_success 0\n"), std::string::npos)
          << c.name << ": " << res->body;
      // The opening brace restricts the search to samples; metadata lines have a space after the
      // name.
      EXPECT_EQ(res->body.find("tallix_interface_bytes_total{"), std::string::npos) << c.name;
    }
    std::string log = exporter.log();
    EXPECT_EQ(exporter.stop(), 0) << log;
    size_t lines = 0;
    // Each search resumes one character after the last hit, so every occurrence is counted once.
    for (size_t at = log.find("no tallix-statsd"); at != std::string::npos;
         at = log.find("no tallix-statsd", at + 1))
      ++lines;
    EXPECT_EQ(lines, 1u) << c.name << ": " << log;
    EXPECT_EQ(log.find("embedded"), std::string::npos) << c.name << ": " << log;
  }
}

TEST_F(ExporterBinary, ADaemonThatStopsAnsweringCostsOneWaitAndTheNextScrapeRecovers) {
  std::string run_dir = dir_ + "/run";
  ASSERT_EQ(mkdir(run_dir.c_str(), 0700), 0);
  tallix::test::StatsdProcess statsd(run_dir, /*manual_clock=*/false);
  ASSERT_TRUE(statsd.start()) << statsd.log();
  // A wait unit of 20 ms: the interface query's wait of 50 lasts 1 s.
  ChildProcess exporter({TALLIX_EXPORTER_PATH, "--connect", run_dir, "--listen", "127.0.0.1:0"},
                        dir_ + "/exporter.log", {"TALLIX_XPORT_WAIT_UNIT_US=20000"});
  int port = exporter_port(exporter);
  ASSERT_GT(port, 0) << exporter.log();
  // Gives false, not a test failure, when there is no reply, so it can be polled until the
  // exporter has reached the daemon.
  auto scrape_succeeds = [&] {
    auto res = get_metrics(port, nullptr);
    return res && res->body.find("\ntallix_scrape_success 1\n") != std::string::npos;
  };
  ASSERT_TRUE(eventually(scrape_succeeds, 20s, 200ms)) << statsd.log() << exporter.log();

  // Points this process's own control calls at the daemon's run directory, so the fault is set in
  // the daemon the exporter is using. The test returns to the in-process transport once the fault
  // is cleared.
  ASSERT_TRUE(tallix::platform::xport_use_socket(run_dir));
  tallix::sim::Fault silence;
  silence.kind = tallix::sim::FaultKind::kNoReply;
  silence.count = 0;  // until cleared
  // Limits the silence to the interface counter query, so the failure must be reported under that
  // step's name.
  silence.opcode = TALLIX_OPC_GET_INTF_COUNTERS;
  ASSERT_EQ(tallix::sim::control_set_fault(1, silence), 0);

  auto res = get_metrics(port, nullptr);
  ASSERT_TRUE(res);
  EXPECT_NE(res->body.find("\ntallix_scrape_success 0\n"), std::string::npos);
  EXPECT_EQ(res->body.find("tallix_vlan_l2_bytes_total{"),
            std::string::npos);  // no VLAN query after the failure
  EXPECT_TRUE(eventually(
      [&] {
        return exporter.log().find("scrape failed: interface counters: timed out (0x0000006e)") !=
               std::string::npos;
      },
      5s))
      << exporter.log();

  ASSERT_EQ(tallix::sim::control_clear_faults(1), 0);
  tallix::platform::xport_use_inproc();
  // Asked once, without polling: the very first scrape after the fault is cleared has to succeed.
  EXPECT_TRUE(scrape_succeeds());
  EXPECT_EQ(exporter.stop(), 0) << exporter.log();
}

// A daemon that takes requests and answers none (stopped after the exporter's
// first scrape): each scrape returns after one receive wait, however many
// calls its collection makes, also once a timeout made it learn the port
// table again; concurrent scrapes share that one wait.
TEST_F(ExporterBinary, ScrapesOfAStoppedDaemonEachTakeOneWait) {
  std::string run_dir = dir_ + "/run";
  ASSERT_EQ(mkdir(run_dir.c_str(), 0700), 0);
  tallix::test::StatsdProcess statsd(run_dir, /*manual_clock=*/false);
  ASSERT_TRUE(statsd.start()) << statsd.log();
  // A wait unit of 20 ms: the interface query's wait of 50 lasts 1 s.
  ChildProcess exporter({TALLIX_EXPORTER_PATH, "--connect", run_dir, "--listen", "127.0.0.1:0"},
                        dir_ + "/exporter.log", {"TALLIX_XPORT_WAIT_UNIT_US=20000"});
  int port = exporter_port(exporter);
  ASSERT_GT(port, 0) << exporter.log();
  auto scrape_succeeds = [&] {
    auto res = get_metrics(port, nullptr);
    return res && res->body.find("\ntallix_scrape_success 1\n") != std::string::npos;
  };
  ASSERT_TRUE(eventually(scrape_succeeds, 20s, 200ms)) << statsd.log() << exporter.log();

  statsd.pause();
  // One wait of 1 s plus 400 ms of slack, stretched by the time scale. Unscaled that is 1.4 s, so
  // a scrape that sat through two waits (2 s) would exceed it.
  const auto bound = 1s + tallix::test::scaled(std::chrono::milliseconds(400));
  // Rounds 0 and 1 make one scrape each, the second following an earlier timeout. Round 2 makes
  // four at once; served one after another, with a wait each, the last would need about 4 s.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::thread> scrapers;
    std::vector<std::chrono::steady_clock::duration> took(round == 2 ? 4 : 1);
    // int and not bool: vector<bool> packs its elements into shared words, and threads writing
    // neighbouring ones would race. Both vectors have their full size before the first thread
    // starts, so no element moves.
    std::vector<int> failed(took.size(), 0);
    for (size_t i = 0; i < took.size(); ++i)
      scrapers.emplace_back([&, i] {
        const auto begin = std::chrono::steady_clock::now();
        auto res = get_metrics(port, nullptr);
        took[i] = std::chrono::steady_clock::now() - begin;
        failed[i] = res && res->body.find("\ntallix_scrape_success 0\n") != std::string::npos;
      });
    // Joining first makes the threads' results visible here and keeps all expectations on the main
    // thread.
    for (auto& t : scrapers) t.join();
    for (size_t i = 0; i < took.size(); ++i) {
      EXPECT_TRUE(failed[i]) << "round " << round;
      EXPECT_LE(took[i], bound) << "round " << round << ": "
                                << std::chrono::duration_cast<std::chrono::milliseconds>(took[i]).count()
                                << " ms";
    }
  }
  statsd.resume();
  // Recovery is polled here, since the daemon process has only just been resumed.
  EXPECT_TRUE(eventually(scrape_succeeds, 10s, 200ms)) << exporter.log();
  EXPECT_EQ(exporter.stop(), 0) << exporter.log();
}
