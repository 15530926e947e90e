// tallix-snmp-agent under Debian's snmpd, both started here on loopback,
// serving a tallix-statsd with a manual clock: what an SNMP manager walks.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "child_process.h"
#include "eventually.h"
#include "exporter_port.h"
#include "port_sample.h"
#include "statsd_process.h"
#include "tallix/client.h"
#include "tallix_platform/ifidx.h"
#include "tallix_platform/port_directory.h"
#include "tallix_platform/ports.h"
#include "tallix_platform/xport_socket.h"
#include "tallix_sim/control.h"
#include "time_scale.h"
#include "units.h"

namespace tallix::snmp {
namespace {

using namespace std::chrono_literals;
using tallix::test::ChildProcess;
using tallix::test::eventually;
using tallix::test::make_temp_dir;
using tallix::test::remove_tree;
using tallix::test::run_command;

constexpr const char* kSnmpd = "/usr/sbin/snmpd";
constexpr const char* kBulkWalk = "/usr/bin/snmpbulkwalk";
constexpr const char* kSnmpExporter = "/usr/bin/prometheus-snmp-exporter";
constexpr uint32_t kHandle = 1;

// IF-MIB's ifTable and ifXTable. The entry arc ".1" is not part of these strings; cell() and
// rows() add it.
constexpr const char* kIfTable = "1.3.6.1.2.1.2.2";
constexpr const char* kIfXTable = "1.3.6.1.2.1.31.1.1";

// Binds to port 0 so that the kernel picks a free port, then reads the choice back with
// getsockname. The socket is closed before returning so that snmpd can bind the port itself. A
// failed bind or getsockname gives -1, which SetUp rejects.
int free_udp_port() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

// A walk's answer: numeric OID (without the leading dot) to value text.
using Walk = std::map<std::string, std::string>;

// Builds the OID of one instance: cell(kIfXTable, 6, 1) is "1.3.6.1.2.1.31.1.1.1.6.1", that is
// table, entry 1, column 6, row 1. It matches the keys of a Walk, which have no leading dot.
std::string cell(const char* table_entry, int column, size_t row) {
  return std::string(table_entry) + ".1." + std::to_string(column) + "." + std::to_string(row);
}

// An OID the walk does not hold gives UINT64_MAX rather than 0, so a missing instance cannot be
// mistaken for a counter at zero.
uint64_t number(const Walk& w, const std::string& oid) {
  auto it = w.find(oid);
  if (it == w.end()) return UINT64_MAX;
  return std::strtoull(it->second.c_str(), nullptr, 10);
}

// The rows of a column that a walk holds.
size_t rows(const Walk& w, const char* table_entry, int column) {
  // The closing dot matters: without it, column 1 would also match columns 10 to 19.
  std::string prefix = std::string(table_entry) + ".1." + std::to_string(column) + ".";
  size_t n = 0;
  for (const auto& [oid, value] : w) n += oid.compare(0, prefix.size(), prefix) == 0;
  return n;
}

// Whatever a walk serves, no counter is zero.
bool no_zero_counters(const Walk& walk) {
  for (const auto& [oid, value] : walk) {
    // Looks at the 64-bit octet counters of ifXTable, in (6) and out (10). A walk without such
    // rows passes, because during an outage absent instances are the right answer and zeros are
    // the wrong one.
    for (int column : {6, 10}) {
      std::string prefix = std::string(kIfXTable) + ".1." + std::to_string(column) + ".";
      if (oid.compare(0, prefix.size(), prefix) == 0 && value == "0") return false;
    }
  }
  return true;
}

class AgentUnderSnmpd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kSnmpd, X_OK) != 0 || access(kBulkWalk, X_OK) != 0) {
      GTEST_SKIP() << "Debian's snmpd and snmp packages are not installed (scripts/deps.sh installs them)";
    }
    dir_ = make_temp_dir("snmp-agent");
    ASSERT_FALSE(dir_.empty());
    run_dir_ = dir_ + "/run";
    ASSERT_EQ(mkdir(run_dir_.c_str(), 0700), 0);
    port_ = free_udp_port();
    ASSERT_GT(port_, 0);
    std::ofstream(dir_ + "/snmpd.conf") << "master agentx\n"
                                        << "agentXSocket unix:" << dir_ << "/agentx.sock\n"
                                        << "agentXPerms 0600 0700\n"
                                        // room for a sanitizer build of the agent on a loaded machine
                                        << "agentXTimeout 5\n"
                                        << "rocommunity public 127.0.0.1\n"
                                        // a set reaches the agent, which refuses what it does not write
                                        << "rwcommunity private 127.0.0.1\n";
  }

  // GoogleTest calls this after a skipped or failed SetUp too, when some or all of the processes
  // are still null. The directory goes last because it holds the sockets, configuration and logs
  // of the others.
  void TearDown() override {
    platform::xport_use_inproc();
    agent_.reset();
    snmpd_.reset();
    statsd_.reset();
    remove_tree(dir_);
  }

  void start_statsd(const std::string& chassis_text = "") {
    std::string chassis;
    if (!chassis_text.empty()) {
      chassis = dir_ + "/chassis";
      std::ofstream(chassis) << chassis_text;
    }
    statsd_ = std::make_unique<test::StatsdProcess>(run_dir_, true, chassis);
    ASSERT_TRUE(statsd_->start()) << statsd_->log();
    ASSERT_TRUE(platform::xport_use_socket(run_dir_));
    ASSERT_TRUE(eventually([&] { return sim::control_register_chassis(kHandle) == 0; }, 10s))
        << statsd_->log();
  }

  // The repository's snmpd.conf as shipped, but for where snmpd listens (the
  // command line's port) and its AgentX socket (this test's directory).
  void use_shipped_snmpd_conf() {
    std::ifstream in(TALLIX_SOURCE_DIR "/contrib/snmpd/snmpd.conf");
    ASSERT_TRUE(in) << "contrib/snmpd/snmpd.conf";
    std::ostringstream conf;
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("agentaddress", 0) == 0) continue;
      if (line.rfind("agentXSocket", 0) == 0) line = "agentXSocket unix:" + dir_ + "/agentx.sock";
      if (line.rfind("agentXPerms", 0) == 0) line = "agentXPerms 0600 0700\nagentXTimeout 5";
      conf << line << "\n";
    }
    std::ofstream(dir_ + "/snmpd.conf") << conf.str();
  }

  void start_snmpd() {
    snmpd_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kSnmpd, "-f", "-Lo", "-C", "-c", dir_ + "/snmpd.conf", "-I",
                                 "-ifTable,ifXTable,interfaces", "udp:127.0.0.1:" + std::to_string(port_)},
        dir_ + "/snmpd.log", std::vector<std::string>{"SNMP_PERSISTENT_DIR=" + dir_ + "/persist", "MIBS="});
    ASSERT_TRUE(eventually([&] { return !walk("1.3.6.1.2.1.1.3").empty(); }, 10s)) << snmpd_->log();
  }

  void start_agent(std::vector<std::string> source = {}, std::vector<std::string> env = {}) {
    if (source.empty()) source = {"--connect", run_dir_};
    std::vector<std::string> argv = {TALLIX_SNMP_AGENT_PATH, "-x", dir_ + "/agentx.sock", "--ping-interval",
                                     ping_interval_};
    argv.insert(argv.end(), source.begin(), source.end());
    agent_ = std::make_unique<ChildProcess>(argv, dir_ + "/agent.log", env);
  }

  // Counts over the agent's whole log, so a result of 1 at the end of a test shows that an outage
  // was reported once and not at each failed query.
  size_t agent_log_count(const std::string& what) const {
    std::string log = agent_->log();
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  }

  void start_all() {
    start_statsd();
    start_snmpd();
    start_agent();
    ASSERT_TRUE(eventually([&] { return rows(walk(kIfXTable), kIfXTable, 1) == 100; }, 10s)) << logs();
  }

  Walk walk(const char* root) {
    std::string out;
    int rc = run_command({kBulkWalk, "-v2c", "-c", "public", "-On", "-Oq", "-Ot", "-Oe", "-r", "1", "-t", "2",
                          "127.0.0.1:" + std::to_string(port_), root},
                         20s, &out);
    Walk w;
    if (rc != 0) return w;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] != '.') continue;  // "No Such Instance ..." and the like
      size_t sp = line.find(' ');
      std::string value = sp == std::string::npos ? "" : line.substr(sp + 1);
      // A walk of an empty subtree ends with the GET of its root.
      if (value.rfind("No Such", 0) == 0 || value.rfind("No more", 0) == 0) continue;
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      w[line.substr(1, sp - 1)] = value;
    }
    return w;
  }

  // Moves the daemon's clock and lets the agent's cached sample expire.
  void advance(std::chrono::seconds dt) {
    ASSERT_EQ(sim::control_advance(kHandle, dt), 0);
    // Real time, since the daemon's manual clock does not age the agent's cache. It is just over
    // the cache time of 1 s, so the next walk fetches a new sample.
    std::this_thread::sleep_for(1100ms);
  }

  // The six column sums of every port, in if_index order, from one query
  // of `flag`'s view.
  std::vector<ColumnCounters> library_view(uint8_t flag) {
    std::vector<ColumnCounters> out;
    std::vector<platform::PortInfo> ports = platform::ifidx_ports();
    auto* ranges =
        static_cast<IfIndexRangeList*>(std::calloc(1, sizeof(IfIndexRangeList) + sizeof(IfIndexRange)));
    ranges->count = 1;
    ranges->range[0] = IfIndexRange{ports.front().if_index, ports.back().if_index};
    CounterList* list = nullptr;
    uint32_t rc = tallix_get_intf_counters(kHandle, ranges, &list, flag);
    std::free(ranges);
    EXPECT_EQ(rc, 0u);
    if (rc != 0) return out;
    size_t size = TALLIX_LIST_HEADER_LEN + size_t{tallix_be_u32(list)} * TALLIX_RECORD_LEN;
    for (uint32_t i = 0; i < tallix_list_count(list, size); ++i) {
      out.push_back(column_counters(tallix_list_record(list, size, i)));
    }
    tallix_lib_free(list);
    return out;
  }

  // Interface get requests the daemon has served, from its debug summary.
  uint64_t intf_get_requests() {
    std::string out;
    run_command({TALLIX_SHELL_PATH, "--connect", run_dir_, "-c", "show stats-service debug brief"}, 20s,
                &out);
    size_t at = out.find("0x7805");
    if (at == std::string::npos) return 0;
    size_t end = out.find(" requests", at);
    size_t start = out.rfind(' ', end - 1);
    return std::strtoull(out.substr(start + 1, end - start - 1).c_str(), nullptr, 10);
  }

  std::string logs() const {
    std::string s;
    if (agent_) s += "--- agent\n" + agent_->log();
    if (snmpd_) s += "--- snmpd\n" + snmpd_->log();
    if (statsd_) s += "--- statsd\n" + statsd_->log();
    return s;
  }

  std::string dir_, run_dir_;
  int port_ = -1;
  std::unique_ptr<test::StatsdProcess> statsd_;
  std::unique_ptr<ChildProcess> snmpd_, agent_;
  std::string ping_interval_ = "1";
};

TEST_F(AgentUnderSnmpd, WalksListEveryPortWithTheLibrarysSnmpViewForOneRequest) {
  start_all();
  advance(30s);  // enough traffic for the 100G ports to pass 2^32 octets

  uint64_t before = intf_get_requests();
  auto walk_start = std::chrono::steady_clock::now();
  Walk ift = walk(kIfTable);
  Walk ifx = walk(kIfXTable);
  auto walk_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - walk_start);
  // One interface query per cache time (1 s), whether a walk asks or not
  // (the agent samples once per cache time to see link changes): both
  // walks take a tenth of that here, but a loaded machine may stretch them
  // past it, and one sample may fall on each edge.
  uint64_t queries = intf_get_requests() - before;
  EXPECT_LE(queries, 2u + static_cast<uint64_t>(walk_ms.count()) / 1000)
      << "walks took " << walk_ms.count() << " ms";

  std::vector<platform::PortInfo> ports = platform::ifidx_ports();
  ASSERT_EQ(ports.size(), 100u);
  EXPECT_EQ(number(walk("1.3.6.1.2.1.2.1"), "1.3.6.1.2.1.2.1.0"), 100u);
  std::vector<ColumnCounters> view = library_view(1);
  ASSERT_EQ(view.size(), ports.size());

  // ifTable and ifXTable columns of one counter: the 64-bit sum and its 32-bit form.
  struct Pair {
    int column;
    const char* table32;
    int column32;
    int column64;
  } pairs[] = {
      {TALLIX_IFMIB_IN_OCTETS, kIfTable, 10, 6},       {TALLIX_IFMIB_IN_UCAST_PKTS, kIfTable, 11, 7},
      {TALLIX_IFMIB_IN_MCAST_PKTS, kIfXTable, 2, 8},   {TALLIX_IFMIB_OUT_OCTETS, kIfTable, 16, 10},
      {TALLIX_IFMIB_OUT_UCAST_PKTS, kIfTable, 17, 11}, {TALLIX_IFMIB_OUT_MCAST_PKTS, kIfXTable, 4, 12},
  };
  size_t wrapped = 0;
  for (size_t i = 0; i < ports.size(); ++i) {
    size_t row = i + 1;
    SCOPED_TRACE(ports[i].name);
    EXPECT_EQ(ift[cell(kIfTable, 1, row)], std::to_string(row));
    EXPECT_EQ(ift[cell(kIfTable, 2, row)], ports[i].name);
    EXPECT_EQ(ifx[cell(kIfXTable, 1, row)], ports[i].name);
    EXPECT_EQ(number(ift, cell(kIfTable, 3, row)), ports[i].type == platform::kIfTypePortChannel ? 161u : 6u);
    EXPECT_EQ(number(ift, cell(kIfTable, 5, row)), std::min<uint64_t>(ports[i].speed_bps, 4294967295u));
    EXPECT_EQ(number(ifx, cell(kIfXTable, 15, row)), ports[i].speed_bps / 1000000);
    for (const Pair& p : pairs) {
      uint64_t hc = number(ifx, cell(kIfXTable, p.column64, row));
      EXPECT_EQ(hc, view[i][static_cast<size_t>(p.column)]) << "ifXTable column " << p.column64;
      const Walk& w32 = p.table32 == kIfTable ? ift : ifx;
      EXPECT_EQ(number(w32, cell(p.table32, p.column32, row)), hc % (1ull << 32)) << "column " << p.column32;
      wrapped += hc >= (1ull << 32);
    }
  }
  EXPECT_GT(wrapped, 0u) << "no counter passed 2^32: the wrap went untested";
  EXPECT_EQ(rows(ift, kIfTable, 1), 100u);
  EXPECT_EQ(rows(ifx, kIfXTable, 6), 100u);
  EXPECT_EQ(agent_->stop(), 0) << agent_->log();
}

TEST_F(AgentUnderSnmpd, EmbeddedSwitchIsServedWithLiveTraffic) {
  start_snmpd();
  start_agent({"--embedded", "--cache-time", "0.2"});
  Walk first;
  ASSERT_TRUE(eventually(
      [&] {
        first = walk(kIfXTable);
        return rows(first, kIfXTable, 1) == 100;
      },
      10s))
      << logs();
  std::this_thread::sleep_for(300ms);
  Walk later = walk(kIfXTable);
  EXPECT_EQ(later[cell(kIfXTable, 1, 100)], "port-channel7");
  EXPECT_GT(number(later, cell(kIfXTable, 6, 1)), number(first, cell(kIfXTable, 6, 1)));
}

TEST_F(AgentUnderSnmpd, AnOperatorClearTakesTheOperatorViewDownButNoSnmpCounter) {
  start_all();
  advance(5s);
  Walk before = walk(kIfXTable);
  std::vector<ColumnCounters> operator_before = library_view(0);

  std::string out;
  ASSERT_EQ(run_command({TALLIX_SHELL_PATH, "--connect", run_dir_, "-c", "clear counters interface all"}, 20s,
                        &out),
            0)
      << out;
  advance(1s);
  Walk after = walk(kIfXTable);
  std::vector<ColumnCounters> operator_after = library_view(0);

  ASSERT_EQ(operator_after.size(), 100u);
  for (size_t row = 1; row <= 100; ++row) {
    for (int column : {6, 7, 8, 10, 11, 12}) {
      EXPECT_GT(number(after, cell(kIfXTable, column, row)), number(before, cell(kIfXTable, column, row)))
          << "row " << row << " column " << column;
    }
    EXPECT_LT(operator_after[row - 1][TALLIX_IFMIB_IN_OCTETS],
              operator_before[row - 1][TALLIX_IFMIB_IN_OCTETS])
        << "row " << row;
  }
}

TEST_F(AgentUnderSnmpd, RecoversFromDaemonAndMasterRestartsWithoutServingZeros) {
  start_all();
  advance(2s);
  Walk w = walk(kIfXTable);
  ASSERT_EQ(rows(w, kIfXTable, 6), 100u);
  uint64_t first_start = number(w, cell(kIfXTable, 19, 1));

  // The daemon stops: last values for at most a cache time, then no instances.
  statsd_->stop();
  bool zeros = false;
  ASSERT_TRUE(eventually(
      [&] {
        Walk now = walk(kIfXTable);
        zeros |= !no_zero_counters(now);
        return now.empty();
      },
      5s, 100ms))
      << logs();
  for (int i = 0; i < 5; ++i) zeros |= !no_zero_counters(walk(kIfXTable));
  EXPECT_FALSE(zeros);
  EXPECT_TRUE(walk(kIfTable).empty());

  // It comes back with another chassis.
  start_statsd("ethernet 3 1-8 25G\nport-channel 12 3/1 3/2\n");
  ASSERT_TRUE(eventually([&] { return rows(walk(kIfXTable), kIfXTable, 1) == 9; }, 10s)) << logs();
  advance(1s);
  w = walk(kIfXTable);
  EXPECT_EQ(w[cell(kIfXTable, 1, 1)], "Ethernet3/1");
  EXPECT_EQ(w[cell(kIfXTable, 1, 9)], "port-channel12");
  EXPECT_TRUE(no_zero_counters(w));
  EXPECT_GT(number(w, cell(kIfXTable, 19, 1)), first_start)
      << "ifCounterDiscontinuityTime moves with a restart";
  EXPECT_GT(number(walk("1.3.6.1.2.1.31.1.5"), "1.3.6.1.2.1.31.1.5.0"), 0u) << "ifTableLastChange";
  EXPECT_EQ(agent_log_count("does not answer"), 1u) << agent_->log();

  // snmpd restarts: the agent registers again within its ping interval.
  snmpd_->stop();
  start_snmpd();
  ASSERT_TRUE(eventually([&] { return rows(walk(kIfXTable), kIfXTable, 6) == 9; }, 10s)) << logs();
  Walk again = walk(kIfXTable);
  EXPECT_TRUE(no_zero_counters(again));
  // TimeTicks follow the new master's sysUpTime, not the old one's.
  uint64_t up = number(walk("1.3.6.1.2.1.1.3"), "1.3.6.1.2.1.1.3.0");
  ASSERT_NE(up, UINT64_MAX);
  EXPECT_LE(number(again, cell(kIfXTable, 19, 1)), up);
  EXPECT_LE(number(walk("1.3.6.1.2.1.31.1.5"), "1.3.6.1.2.1.31.1.5.0"), up);
  for (size_t row = 1; row <= 9; ++row) {
    EXPECT_GE(number(again, cell(kIfXTable, 6, row)), number(w, cell(kIfXTable, 6, row)));
  }
  EXPECT_TRUE(agent_->running());
}

TEST_F(AgentUnderSnmpd, ADaemonThatHangsIsOneOutageWithoutZeros) {
  start_statsd();
  start_snmpd();
  // A wait unit of 20 ms: the interface query's wait of 50 lasts 1 s.
  start_agent({}, {"TALLIX_XPORT_WAIT_UNIT_US=20000"});
  ASSERT_TRUE(eventually([&] { return rows(walk(kIfXTable), kIfXTable, 1) == 100; }, 10s)) << logs();
  advance(2s);

  statsd_->pause();  // takes requests, answers none
  bool zeros = false;
  ASSERT_TRUE(eventually(
      [&] {
        zeros |= !no_zero_counters(walk(kIfXTable));
        return agent_log_count("does not answer") > 0;
      },
      15s, 100ms))
      << logs();
  // A walk now waits on the agent's receive waits: one is enough.
  zeros |= !no_zero_counters(walk(kIfXTable));
  EXPECT_FALSE(zeros);

  statsd_->resume();
  ASSERT_TRUE(eventually([&] { return rows(walk(kIfXTable), kIfXTable, 6) == 100; }, 15s)) << logs();
  EXPECT_TRUE(no_zero_counters(walk(kIfXTable)));
  EXPECT_EQ(agent_log_count("does not answer"), 1u) << agent_->log();
  EXPECT_TRUE(eventually([&] { return agent_log_count("answers again") == 1; }, 5s)) << agent_->log();
}

// The agent's link notifications through snmpd to a trap receiver:
// Debian's snmptrapd on a loopback port of its own, logging every
// notification's variables by number.
class LinkNotificationsUnderSnmpd : public AgentUnderSnmpd {
 protected:
  static constexpr const char* kTrapd = "/usr/sbin/snmptrapd";
  void SetUp() override {
    AgentUnderSnmpd::SetUp();
    if (IsSkipped()) return;
    if (access(kTrapd, X_OK) != 0)
      GTEST_SKIP() << "Debian's snmptrapd is not installed (scripts/deps.sh installs it)";
    trap_port_ = free_udp_port();
    ASSERT_GT(trap_port_, 0);
    std::ofstream(dir_ + "/snmpd.conf", std::ios::app) << "trap2sink 127.0.0.1:" << trap_port_ << " public\n";
    std::ofstream(dir_ + "/snmptrapd.conf") << "disableAuthorization yes\n";
    trapd_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kTrapd, "-f", "-C", "-c", dir_ + "/snmptrapd.conf", "-On", "-Lf",
                                 dir_ + "/traps.log", "udp:127.0.0.1:" + std::to_string(trap_port_)},
        dir_ + "/snmptrapd.out", std::vector<std::string>{"SNMP_PERSISTENT_DIR=" + dir_ + "/trapd", "MIBS="});
  }
  void TearDown() override {
    trapd_.reset();
    AgentUnderSnmpd::TearDown();
  }
  // The notifications received: "down 5" / "up 5", each with its admin and
  // oper status ("down 5 admin 2 oper 2"), in the order they came.
  std::vector<std::string> traps() const {
    std::ifstream in(dir_ + "/traps.log");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      const bool down = line.find("= OID: .1.3.6.1.6.3.1.1.5.3") != std::string::npos;
      const bool up = line.find("= OID: .1.3.6.1.6.3.1.1.5.4") != std::string::npos;
      if (!down && !up) continue;
      auto value = [&line](const std::string& column) {
        const std::string key = ".1.3.6.1.2.1.2.2.1." + column + ".";
        const size_t at = line.find(key);
        if (at == std::string::npos) return std::string("?");
        const size_t colon = line.find("INTEGER: ", at);
        return colon == std::string::npos
                   ? std::string("?")
                   : line.substr(colon + 9, line.find_first_of("\t ", colon + 9) - colon - 9);
      };
      out.push_back(std::string(down ? "down " : "up ") + value("1") + " admin " + value("7") + " oper " +
                    value("8"));
    }
    return out;
  }
  std::string status(int column, int port) {
    return walk(cell("1.3.6.1.2.1.2.2", column, static_cast<size_t>(port))
                    .c_str())[cell("1.3.6.1.2.1.2.2", column, static_cast<size_t>(port))];
  }
  void set(uint32_t what, bool up, uint32_t if_index) {
    std::vector<platform::PortState> after;
    ASSERT_EQ(platform::set_port_states(static_cast<platform::PortChange>(what), up, {if_index}, &after), 0);
  }
  int trap_port_ = -1;
  std::unique_ptr<ChildProcess> trapd_;
};

TEST_F(LinkNotificationsUnderSnmpd, ShutdownAndEnableSendLinkDownAndLinkUpAndMoveIfLastChange) {
  start_all();
  advance(10s);
  EXPECT_EQ(status(7, 5), "1");
  EXPECT_EQ(status(8, 5), "1");
  EXPECT_EQ(status(9, 5), "0") << "up since the service started";
  set(1, false, 0x1A010005);
  ASSERT_TRUE(eventually([&] { return status(8, 5) == "2"; }, 5s)) << logs();
  EXPECT_EQ(status(7, 5), "2");
  const uint64_t down_at = std::strtoull(status(9, 5).c_str(), nullptr, 10);
  EXPECT_GT(down_at, 0u);
  ASSERT_TRUE(eventually([&] { return traps().size() == 1; }, 5s)) << logs();
  EXPECT_EQ(traps()[0], "down 5 admin 2 oper 2");

  advance(2s);
  set(1, true, 0x1A010005);
  ASSERT_TRUE(eventually([&] { return status(8, 5) == "1"; }, 5s)) << logs();
  EXPECT_EQ(status(7, 5), "1");
  EXPECT_GT(std::strtoull(status(9, 5).c_str(), nullptr, 10), down_at);
  ASSERT_TRUE(eventually([&] { return traps().size() == 2; }, 5s)) << logs();
  EXPECT_EQ(traps()[1], "up 5 admin 1 oper 1");

  // An unplugged link: admin stays up.
  set(2, false, 0x1A010006);
  ASSERT_TRUE(eventually([&] { return traps().size() == 3; }, 5s)) << logs();
  EXPECT_EQ(traps()[2], "down 6 admin 1 oper 2");
  EXPECT_EQ(status(7, 6), "1");
  EXPECT_EQ(status(8, 6), "2");
}

TEST_F(LinkNotificationsUnderSnmpd, AFlapShorterThanThePollSendsBothNotifications) {
  start_all();
  // Down and up again within one cache time (1 s): the change count tells.
  set(2, false, 0x1A010007);
  set(2, true, 0x1A010007);
  ASSERT_TRUE(eventually([&] { return traps().size() == 2; }, 5s)) << logs();
  EXPECT_EQ(traps()[0], "down 7 admin 1 oper 2");
  EXPECT_EQ(traps()[1], "up 7 admin 1 oper 1");
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(traps().size(), 2u) << "each change told once";
  EXPECT_EQ(status(8, 7), "1");
}

// snmpd restarts under an agent with the default ping interval: a port shut
// while snmpd is away and one shut as soon as it is back (before the agent
// registered again, most often) are each trapped once, after the agent is
// registered again; the agent logs the loss and the registration.
TEST_F(LinkNotificationsUnderSnmpd, ChangesWhileSnmpdRestartsAreTrappedOnceRegisteredAgain) {
  ping_interval_ = "5";
  start_all();
  snmpd_->stop();
  ASSERT_TRUE(eventually([&] { return agent_log_count("session is gone") == 1; }, 3s)) << logs();
  set(1, false, 0x1A010005);
  std::this_thread::sleep_for(1200ms);  // past a cache time: the agent saw it while away
  start_snmpd();
  set(1, false, 0x1A010006);
  ASSERT_TRUE(eventually([&] { return traps().size() >= 2; }, 4s)) << logs();
  std::vector<std::string> got = traps();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"down 5 admin 2 oper 2", "down 6 admin 2 oper 2"}));
  EXPECT_EQ(agent_log_count("registered with the AgentX master again"), 1u) << agent_->log();
  EXPECT_NE(agent_->log().find("while the master was away"), std::string::npos) << agent_->log();
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(traps().size(), 2u) << "each change told once";
}

// A GET while the daemon takes requests and answers none: the agent's poll
// makes several calls (the chassis, the counters, the query again after a
// lost connection) and is bounded by one wait as a whole, also once a
// timeout made it learn the port table again; snmpd gets its answer well
// inside its AgentX timeout.
TEST_F(AgentUnderSnmpd, AGetOfAStoppedDaemonIsAnsweredWithinOneWait) {
  start_statsd();
  start_snmpd();
  // A wait unit of 20 ms: the interface query's wait of 50 lasts 1 s; a GET
  // more than 0.2 s after the last poll polls the daemon.
  start_agent({"--connect", run_dir_, "--cache-time", "0.2"}, {"TALLIX_XPORT_WAIT_UNIT_US=20000"});
  ASSERT_TRUE(eventually([&] { return rows(walk(kIfXTable), kIfXTable, 1) == 100; }, 10s)) << logs();

  statsd_->pause();
  const auto bound = 1s + test::scaled(std::chrono::milliseconds(500));
  for (int round = 0; round < 3; ++round) {
    std::this_thread::sleep_for(300ms);  // the cached sample is stale
    const auto begin = std::chrono::steady_clock::now();
    std::string out;
    const int rc = run_command({"/usr/bin/snmpget", "-v2c", "-c", "public", "-On", "-r", "0", "-t", "6",
                                "127.0.0.1:" + std::to_string(port_), "1.3.6.1.2.1.31.1.1.1.6.1"},
                               20s, &out);
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(rc, 0) << out;
    EXPECT_LE(took, bound) << "round " << round << ": "
                           << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n"
                           << out;
  }
  statsd_->resume();
  EXPECT_TRUE(eventually([&] { return rows(walk(kIfXTable), kIfXTable, 1) == 100; }, 10s)) << logs();
}

}  // namespace
}  // namespace tallix::snmp

namespace tallix::snmp {
namespace {

// Prometheus text samples `name{labels} value` of one metric, by the value
// of label `key`.
std::map<std::string, double> samples_by(const std::string& body, const std::string& name,
                                         const std::string& key, const std::string& filter = "") {
  std::map<std::string, double> out;
  std::istringstream in(body);
  std::string line;
  const std::regex label(key + "=\"([^\"]*)\"");
  while (std::getline(in, line)) {
    if (line.rfind(name + "{", 0) != 0 || line.find(filter) == std::string::npos) continue;
    std::smatch m;
    if (!std::regex_search(line, m, label)) continue;
    out[m[1]] = std::strtod(line.substr(line.rfind(' ') + 1).c_str(), nullptr);
  }
  return out;
}

std::string http_get(int port, const std::string& path) {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(20);
  auto res = c.Get(path.c_str());
  return res && res->status == 200 ? res->body : "";
}

}  // namespace

// snmp_exporter with the shipped module, through snmpd with the shipped
// snmpd.conf, agrees with tallix-exporter on the same daemon, port by port.
TEST_F(AgentUnderSnmpd, SnmpExporterWithTheShippedModuleAgreesWithTheExporter) {
  if (access(kSnmpExporter, X_OK) != 0)
    GTEST_SKIP() << "Debian's prometheus-snmp-exporter is not installed (scripts/deps.sh installs it)";
  use_shipped_snmpd_conf();
  start_statsd();
  start_snmpd();
  start_agent();
  ASSERT_TRUE(eventually([&] { return rows(walk(kIfXTable), kIfXTable, 1) == 100; }, 10s)) << logs();
  advance(30s);

  ChildProcess exporter({TALLIX_EXPORTER_PATH, "--connect", run_dir_, "--listen", "127.0.0.1:0"},
                        dir_ + "/exporter.log");
  const int exporter_port = tallix::test::exporter_port(exporter);
  ASSERT_GT(exporter_port, 0) << exporter.log();
  const int snmp_port = tallix::test::free_port();
  ChildProcess snmp_exporter(
      {kSnmpExporter, "--config.file=" TALLIX_SOURCE_DIR "/contrib/snmp_exporter/snmp.yml",
       "--web.listen-address=127.0.0.1:" + std::to_string(snmp_port)},
      dir_ + "/snmp_exporter.log");
  std::string snmp;
  ASSERT_TRUE(eventually(
      [&] {
        snmp = http_get(snmp_port, "/snmp?module=tallix_if_mib&target=127.0.0.1:" + std::to_string(port_));
        return snmp.find("ifHCInOctets{") != std::string::npos;
      },
      20s))
      << snmp_exporter.log() << logs();
  const std::string mine = http_get(exporter_port, "/metrics");
  ASSERT_NE(mine.find("\ntallix_scrape_success 1\n"), std::string::npos) << exporter.log();

  // The counters stand still (a manual clock): both read the same figures.
  struct Column {
    const char* snmp_name;
    const char* direction;
    const char* family;  // the exporter's, summed over the column's kinds
    std::vector<const char*> kinds;
  };
  const Column columns[] = {
      {"ifHCInOctets", "in", "tallix_interface_bytes_total", {"routed", "mpls_unicast"}},
      {"ifHCOutOctets", "out", "tallix_interface_bytes_total", {"routed", "mpls_unicast"}},
      {"ifHCInUcastPkts", "in", "tallix_interface_packets_total", {"unicast", "mpls_unicast"}},
      {"ifHCOutMulticastPkts", "out", "tallix_interface_packets_total", {"multicast"}},
  };
  for (const Column& c : columns) {
    std::map<std::string, double> from_snmp = samples_by(snmp, c.snmp_name, "ifName");
    ASSERT_EQ(from_snmp.size(), 100u) << c.snmp_name;
    std::map<std::string, double> sum;
    for (const char* kind : c.kinds) {
      std::string filter = std::string("direction=\"") + c.direction + "\",kind=\"" + kind + "\"";
      for (const auto& [port, v] : samples_by(mine, c.family, "interface", filter)) sum[port] += v;
    }
    for (const auto& [port, v] : from_snmp) EXPECT_EQ(v, sum[port]) << c.snmp_name << " " << port;
  }
  std::map<std::string, double> mbps = samples_by(snmp, "ifHighSpeed", "ifName");
  std::map<std::string, double> speed = samples_by(mine, "tallix_interface_speed_bytes", "interface");
  EXPECT_EQ(mbps["Ethernet1/1"], 10000);
  for (const auto& [port, bytes] : speed) EXPECT_EQ(mbps[port] * 1e6 / 8, bytes) << port;
  EXPECT_EQ(samples_by(snmp, "ifOperStatus", "ifName").size(), 100u);
  EXPECT_NE(snmp.find("ifNumber 100"), std::string::npos);
}

// After shutdowns, unplugs and restores through the shell, the shell's
// status view, the platform's C list, SNMP and the exporter say the same of
// every port.
TEST_F(AgentUnderSnmpd, TheFourFacesAgreeOnEveryPortsStateAfterChanges) {
  start_all();
  ChildProcess exporter({TALLIX_EXPORTER_PATH, "--connect", run_dir_, "--listen", "127.0.0.1:0"},
                        dir_ + "/exporter.log");
  const int exporter_port = tallix::test::exporter_port(exporter);
  ASSERT_GT(exporter_port, 0) << exporter.log();
  std::string out;
  ASSERT_EQ(run_command({TALLIX_SHELL_PATH, "--connect", run_dir_, "-c", "shutdown interface e1/5,po3", "-c",
                         "set interface e1/6,e2/17-18 link down", "-c", "set interface e1/40 link down", "-c",
                         "shutdown interface e2/40", "-c", "no shutdown interface po3", "-c",
                         "set interface e2/18 link up", "-c", "shutdown interface e1/48"},
                        20s, &out),
            0)
      << out;
  std::this_thread::sleep_for(1100ms);  // the agent's cached sample expires

  // The platform's list: admin and oper of each port, in if_index order.
  std::vector<IfidxPortState> states(128);
  size_t count = 0;
  ASSERT_EQ(ifidx_port_states(states.data(), states.size(), sizeof(IfidxPortState), &count), 0u);
  ASSERT_EQ(count, 100u);
  std::vector<platform::PortInfo> ports = platform::ifidx_ports();
  ASSERT_EQ(ports.size(), 100u);
  std::string shell_json;
  ASSERT_EQ(run_command({TALLIX_SHELL_PATH, "--connect", run_dir_, "--json", "-c", "show interface status"},
                        20s, &shell_json),
            0);
  const auto shell = nlohmann::json::parse(shell_json)["interfaces"];
  ASSERT_EQ(shell.size(), 100u);
  const Walk ift = walk(kIfTable);
  const std::string body = http_get(exporter_port, "/metrics");
  const auto up = samples_by(body, "tallix_interface_up", "interface");
  const auto admin = samples_by(body, "tallix_interface_admin_up", "interface");
  size_t down = 0;
  for (size_t k = 0; k < 100; ++k) {
    const std::string& name = ports[k].name;
    const bool a = states[k].admin_up != 0, o = states[k].oper_up != 0;
    down += !o;
    EXPECT_EQ(shell[k]["name"], name);
    EXPECT_EQ(shell[k]["admin"], a ? "up" : "down") << name;
    EXPECT_EQ(shell[k]["oper"], o ? "up" : "down") << name;
    EXPECT_EQ(ift.at(cell(kIfTable, 7, k + 1)), a ? "1" : "2") << name;
    EXPECT_EQ(ift.at(cell(kIfTable, 8, k + 1)), o ? "1" : "2") << name;
    EXPECT_EQ(admin.at(name), a ? 1 : 0) << name;
    EXPECT_EQ(up.at(name), o ? 1 : 0) << name;
  }
  // e1/5, e1/6, e2/17, e1/48, e1/40, e2/40 and so port-channel7 are down;
  // port-channel1 keeps e1/47 up, port-channel3 was enabled again.
  EXPECT_EQ(down, 7u);
}

// One daemon on a manual clock, nobody clears: the shell's table, its JSON
// of all ports, of a list and of one port, the exporter's series and SNMP's
// ifHC* columns give the same in and out bytes and packets, to the unit,
// for ports of each kind.
TEST_F(AgentUnderSnmpd, EveryFaceCountsTheSameTraffic) {
  start_all();
  advance(30s);  // past 2^32 octets on the fast ports
  const auto shell_json = [&](const std::string& line) {
    std::string out;
    EXPECT_EQ(run_command({TALLIX_SHELL_PATH, "--connect", run_dir_, "-c", line + " | json"}, 60s, &out), 0)
        << out;
    return nlohmann::json::parse(out.substr(0, out.rfind('}') + 1))["interfaces"];
  };
  const nlohmann::json all = shell_json("show interface counters");
  const nlohmann::json list = shell_json("show interface e1/1,e2/48,po1,po7 counters");
  const nlohmann::json one = shell_json("show interface e1/5");
  std::string table;
  ASSERT_EQ(
      run_command({TALLIX_SHELL_PATH, "--connect", run_dir_, "-c", "show interface counters"}, 60s, &table),
      0);
  ChildProcess exporter({TALLIX_EXPORTER_PATH, "--connect", run_dir_, "--listen", "127.0.0.1:0"},
                        dir_ + "/exporter.log");
  const int exporter_port = tallix::test::exporter_port(exporter);
  ASSERT_GT(exporter_port, 0) << exporter.log();
  const std::string metrics = http_get(exporter_port, "/metrics");
  std::this_thread::sleep_for(1100ms);  // the agent's cached sample expires
  const Walk ifx = walk(kIfXTable);

  const std::vector<platform::PortInfo> ports = platform::ifidx_ports();
  ASSERT_EQ(ports.size(), 100u);
  ASSERT_EQ(all.size(), ports.size());
  const auto series = [&](const char* family, const std::string& name, const char* direction) -> uint64_t {
    const std::string head = std::string(family) + "{interface=\"" + name + "\",";
    const std::string dir = std::string("direction=\"") + direction + "\"}";
    std::istringstream in(metrics);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(head, 0) == 0 && line.find(dir) != std::string::npos)
        return std::strtoull(line.substr(line.rfind(' ') + 1).c_str(), nullptr, 10);
    return UINT64_MAX;
  };
  const auto table_row = [&](const std::string& name) {
    std::istringstream in(table);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(name + " ", 0) == 0) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        return w;  // name, state, speed, in bytes, in pkts, out bytes, out pkts, ...
      }
    return std::vector<std::string>{};
  };
  size_t kinds_seen = 0;
  for (size_t i = 0; i < ports.size(); ++i) {
    const platform::PortInfo& p = ports[i];
    SCOPED_TRACE(p.name);
    const size_t row = i + 1;
    const uint64_t in_octets = number(ifx, cell(kIfXTable, 6, row));
    const uint64_t in_pkts = number(ifx, cell(kIfXTable, 7, row)) + number(ifx, cell(kIfXTable, 8, row));
    const uint64_t out_octets = number(ifx, cell(kIfXTable, 10, row));
    const uint64_t out_pkts = number(ifx, cell(kIfXTable, 11, row)) + number(ifx, cell(kIfXTable, 12, row));
    const nlohmann::json& t = all[i]["traffic"];
    ASSERT_EQ(all[i]["name"], p.name);
    EXPECT_EQ(t["bytes_in"].get<uint64_t>(), in_octets);
    EXPECT_EQ(t["packets_in"].get<uint64_t>(), in_pkts);
    EXPECT_EQ(t["bytes_out"].get<uint64_t>(), out_octets);
    EXPECT_EQ(t["packets_out"].get<uint64_t>(), out_pkts);
    EXPECT_EQ(series("tallix_interface_traffic_bytes_total", p.name, "in"), in_octets);
    EXPECT_EQ(series("tallix_interface_traffic_packets_total", p.name, "in"), in_pkts);
    EXPECT_EQ(series("tallix_interface_traffic_bytes_total", p.name, "out"), out_octets);
    EXPECT_EQ(series("tallix_interface_traffic_packets_total", p.name, "out"), out_pkts);
    const std::vector<std::string> w = table_row(p.name);
    ASSERT_GE(w.size(), 7u);
    EXPECT_EQ(w[3], shell::human(in_octets));
    EXPECT_EQ(w[4], shell::human(in_pkts));
    EXPECT_EQ(w[5], shell::human(out_octets));
    EXPECT_EQ(w[6], shell::human(out_pkts));
    // The list and the one-port view: the same rows.
    for (const nlohmann::json* rows : {&list, &one})
      for (const auto& r : *rows)
        if (r["name"] == p.name) {
          EXPECT_EQ(r["traffic"], t);
          ++kinds_seen;
        }
  }
  EXPECT_EQ(kinds_seen, 5u);  // Ethernet1/1, 1/5, 2/48, port-channel1 and 7
  EXPECT_GT(number(ifx, cell(kIfXTable, 6, 100)), 1ull << 32) << "no counter past 2^32";
}

}  // namespace tallix::snmp

namespace tallix::snmp {

// A description set at the prompt is the port's ifAlias through snmpd, its
// tallix_interface_info label in the exporter and its "description" in the
// shell's JSON; a set of ifAlias through snmpd is refused (not writable) and
// changes nothing.
TEST_F(AgentUnderSnmpd, APortDescriptionIsItsIfAliasItsInfoLabelAndItsJson) {
  start_all();
  ChildProcess exporter({TALLIX_EXPORTER_PATH, "--connect", run_dir_, "--listen", "127.0.0.1:0"},
                        dir_ + "/exporter.log");
  const int port = test::exporter_port(exporter);
  ASSERT_GT(port, 0) << exporter.log();
  const std::string label = "to spine1 e49 | rack 4 #2";
  std::string out;
  ASSERT_EQ(
      run_command({TALLIX_SHELL_PATH, "--connect", run_dir_, "-c", "interface e1/5 description " + label},
                  20s, &out),
      0)
      << out;
  const std::string if_alias_5 = cell(kIfXTable, 18, 5);
  EXPECT_TRUE(eventually(
      [&] {
        const Walk w = walk(kIfXTable);
        return w.count(if_alias_5) == 1 && w.at(if_alias_5) == label && w.at(cell(kIfXTable, 18, 4)).empty();
      },
      10s))
      << logs();
  // snmpset: refused, the description kept.
  const int rc = run_command({"/usr/bin/snmpset", "-v2c", "-c", "private", "-On", "-r", "0", "-t", "6",
                              "127.0.0.1:" + std::to_string(port_), if_alias_5, "s", "other"},
                             20s, &out);
  EXPECT_NE(rc, 0) << out;
  EXPECT_NE(out.find("notWritable"), std::string::npos) << out;
  const std::string metrics = http_get(port, "/metrics");
  EXPECT_NE(metrics.find(
                "tallix_interface_info{interface=\"Ethernet1/5\",if_index=\"0x1a010005\",kind=\"ethernet\","
                "description=\"to spine1 e49 | rack 4 #2\"} 1\n"),
            std::string::npos)
      << metrics.substr(0, 4000);
  EXPECT_NE(metrics.find(
                "tallix_interface_info{interface=\"Ethernet1/4\",if_index=\"0x1a010004\",kind=\"ethernet\","
                "description=\"\"} 1\n"),
            std::string::npos);
  ASSERT_EQ(
      run_command({TALLIX_SHELL_PATH, "--connect", run_dir_, "--json", "-c", "show interface e1/5 status"},
                  20s, &out),
      0)
      << out;
  EXPECT_EQ(nlohmann::json::parse(out)["interfaces"][0]["description"], label);
}

// The daemon comes back in the same run directory on a bigger and then on
// a smaller chassis, under an exporter scraping and the agent polling: the
// first scrape after each restart serves the new chassis whole, and neither
// face ever serves a mix of two (a table's names, counters and states are
// of the same ports).
TEST_F(AgentUnderSnmpd, ADaemonRestartedOnAnotherChassisIsFollowedWhole) {
  start_statsd("ethernet 1 1-8 10G\n");
  start_snmpd();
  start_agent();
  ChildProcess exporter({TALLIX_EXPORTER_PATH, "--connect", run_dir_, "--listen", "127.0.0.1:0"},
                        dir_ + "/exporter.log");
  const int port = test::exporter_port(exporter);
  ASSERT_GT(port, 0) << exporter.log();
  ASSERT_TRUE(eventually([&] { return rows(walk(kIfXTable), kIfXTable, 1) == 8; }, 10s)) << logs();
  ASSERT_NE(http_get(port, "/metrics").find("\ntallix_scrape_success 1\n"), std::string::npos);

  // Names per table of a scrape: one set of ports for every family.
  auto scrape_ports = [&](std::string* body) {
    *body = http_get(port, "/metrics");
    std::map<std::string, std::set<std::string>> by_family;
    for (const char* family :
         {"tallix_interface_info", "tallix_interface_traffic_bytes_total", "tallix_interface_up"})
      for (const auto& [name, v] : samples_by(*body, family, "interface")) by_family[family].insert(name);
    return by_family;
  };
  auto expected = [](int last) {
    std::set<std::string> names;
    for (int i = 1; i <= last; ++i) names.insert("Ethernet1/" + std::to_string(i));
    return names;
  };
  for (int last : {16, 4}) {
    statsd_->stop();
    start_statsd("ethernet 1 1-" + std::to_string(last) + " 10G\n");
    std::string body;
    const auto first = scrape_ports(&body);
    EXPECT_NE(body.find("\ntallix_scrape_success 1\n"), std::string::npos) << last << ": " << body;
    for (const auto& [family, names] : first) EXPECT_EQ(names, expected(last)) << last << " " << family;
    EXPECT_EQ(first.size(), 3u) << last;

    // The agent's walks: the old chassis while its sample is cached, then
    // the new one, each whole.
    ASSERT_TRUE(eventually(
        [&] {
          const Walk w = walk(kIfXTable);
          const size_t names = rows(w, kIfXTable, 1);
          EXPECT_EQ(rows(w, kIfXTable, 6), names) << last;
          // A second walk may already see the next sample: whole, not torn.
          return rows(walk(kIfTable), kIfTable, 8) == names && names == static_cast<size_t>(last) &&
                 w.count(cell(kIfXTable, 1, static_cast<size_t>(last))) == 1 &&
                 w.at(cell(kIfXTable, 1, static_cast<size_t>(last))) == "Ethernet1/" + std::to_string(last);
        },
        10s, 100ms))
        << last << ": " << logs();
  }
  EXPECT_EQ(exporter.stop(), 0) << exporter.log();
}

}  // namespace tallix::snmp
