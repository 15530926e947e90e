// The shell's commands in process against the embedded switch on a stepped
// clock: JSON checked against the client API, rates over the stepped clock
// and across a clear, and Ctrl-C during a VLAN walk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "capture.h"
#include "counter_fetch.h"
#include "dispatch.h"
#include "eventually.h"
#include "interrupt.h"
#include "local_baseline.h"
#include "session.h"
#include "summary_views.h"
#include "tallix/client.h"
#include "tallix/constants.h"
#include "tallix_platform/ifidx.h"
#include "tallix_platform/xport_service.h"
#include "tallix_sim/embedded.h"
#include "wire/messages.h"

namespace sh = tallix::shell;
namespace p = tallix::platform;
namespace rec = tallix::wire::rec;
using namespace std::chrono_literals;

namespace {

class ShellSession : public ::testing::Test {
 protected:
  void SetUp() override {
    tallix::sim::SimConfig config;
    config.manual_clock = true;
    sw_ = tallix::sim::EmbeddedSwitch::start(config);
    ASSERT_NE(sw_, nullptr);
    pacer_ = std::make_unique<sh::SteppedPacer>([this](std::chrono::nanoseconds d) { sw_->advance(d); }, 0ns);
    session_.pacer = pacer_.get();
    session_.ports = p::ifidx_ports();
    sh::clear_interrupt();
  }
  void TearDown() override {
    p::xport_clear_faults();
    p::xport_set_backend(nullptr);
    sh::clear_interrupt();
  }

  // Runs a line; returns standard output.
  std::string run(const std::string& line, sh::Outcome expected = sh::Outcome::kHandled) {
    tallix::test::StdoutCapture capture;
    const sh::Outcome o = sh::run_line(session_, line);
    EXPECT_EQ(o, expected) << line;
    return capture.take();
  }

  sh::Records intf_records() {
    sh::Records r;
    EXPECT_EQ(sh::fetch_intf_records(session_.xport_handle, session_.ports.front().if_index,
                                     session_.ports.back().if_index, 0, &r),
              0u);
    return r;
  }

  std::unique_ptr<tallix::sim::EmbeddedSwitch> sw_;
  std::unique_ptr<sh::SteppedPacer> pacer_;
  sh::Session session_;
};

uint64_t counter(const uint8_t* r, size_t slot) { return tallix::wire::load_u64(r + rec::counter_off(slot)); }
uint32_t key_of(const uint8_t* r) { return tallix::wire::load_u32(r + rec::kKeyIdOff); }

// What the shell writes to standard error meanwhile.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = dup(STDERR_FILENO);
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() { restore(); }
  std::string take() {
    restore();
    std::string out;
    std::rewind(file_);
    for (int ch = std::fgetc(file_); ch != EOF; ch = std::fgetc(file_)) out += static_cast<char>(ch);
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  FILE* file_ = nullptr;
  int saved_ = -1;
};

struct Ran {
  sh::Outcome outcome;
  std::string out, err;
};

// Each way a command can fail, with the shell's one line about it and the
// outcome (exit status 1): a service that is gone, frozen or restarted, a
// refusal of the service, objects it does not have.
TEST_F(ShellSession, FailuresAreReportedInOneFormAndFail) {
  const auto run_capturing = [this](const char* line) {
    Ran ran{};
    StderrCapture err;
    tallix::test::StdoutCapture out;
    ran.outcome = sh::run_line(session_, line);
    ran.err = err.take();
    ran.out = out.take();
    return ran;
  };
  struct Case {
    const char* fault;
    std::function<void()> arm;
    const char* line;
    const char* message;
  };
  const auto stopped = [] { p::xport_fail_sends(1, ECONNREFUSED); };
  const auto frozen = [] { p::xport_fail_recvs({ETIMEDOUT}); };
  const auto restarted = [] { p::xport_fail_sends(1, ECONNRESET); };
  const auto none = [] {};
  const Case cases[] = {
      {"stopped", stopped, "show interface counters",
       "% show interface counters: the statistics service cannot be reached (connection refused)\n"},
      {"frozen", frozen, "show vlan counters brief 10",
       "% show vlan counters brief 10: the statistics service did not answer (timed out)\n"},
      {"frozen", frozen, "show interface e1/5 counters | json",
       "% show interface Ethernet1/5 counters: the statistics service did not answer (timed out)\n"},
      {"restarted", restarted, "show vlan counters 10 | json",
       "% show vlan counters 10: the statistics service cannot be reached (connection reset)\n"},
      {"stopped", stopped, "clear counters interface e1/5",
       "% clear counters interface Ethernet1/5: the clear failed (the request could not be sent)\n"},
      {"stopped", stopped, "clear counters interface all",
       "% clear counters interface all: the clear failed (the request could not be sent)\n"},
      {"frozen", frozen, "show interface e1/5 counters",
       "% show interface Ethernet1/5 counters: the request failed\n"},
      {"stopped", stopped, "show stats-service memstats", "% show stats-service memstats: the dump failed\n"},
      {"frozen", frozen, "show stats-service event-history sysevents",
       "% show stats-service event-history sysevents: the statistics service did not answer (timed out)\n"},
      {"refusal", none, "set port-rate interface e1/5 rate 5000",
       "% set port-rate interface Ethernet1/5 rate 5000: the rate failed (invalid argument)\n"},
      {"missing", none, "show stats-service debug id 2",
       "% show stats-service debug id 2: the dump failed (no such entry)\n"},
      {"missing", none, "show vlan counters 2", "% show vlan counters 2: no VLAN 2 in the service's table\n"},
      {"missing", none, "show vlan counters 2-9 | json",
       "% show vlan counters 2-9: none of VLANs 2-9 is in the service's table\n"},
      {"missing", none, "show vlan counters brief 2",
       "% show vlan counters brief 2: no VLAN 2 in the service's table\n"},
      {"missing", none, "clear vlan counters 2",
       "% clear vlan counters 2: no VLAN 2 in the service's table\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + ": " + c.line);
    c.arm();
    const Ran ran = run_capturing(c.line);
    EXPECT_EQ(ran.outcome, sh::Outcome::kFailed);
    EXPECT_EQ(ran.err, c.message);
    EXPECT_TRUE(ran.out.empty() || ran.out.back() == '\n') << ran.out;
    p::xport_clear_faults();
  }
  // A list that names some VLANs of the table is satisfied, as by show and clear alike.
  for (const char* line :
       {"show vlan counters 2-10", "show vlan counters brief 2-10", "clear vlan counters 2-10"}) {
    const Ran ran = run_capturing(line);
    EXPECT_EQ(ran.outcome, sh::Outcome::kHandled) << line;
    EXPECT_EQ(ran.err, "") << line;
  }
}

// Several interfaces: one request of their runs of if_index values, for
// show, clear and set alike.
TEST_F(ShellSession, InterfaceListsGoOutAsOneRequestOfSeveralRanges) {
  sw_->advance(10s);
  p::xport_set_logging(true);
  const std::string shown = run("show interface e1/7,e1/1-3 counters");
  EXPECT_EQ(shown.rfind("Interface ", 0), 0u) << shown;
  EXPECT_NE(shown.find("\nEthernet1/2 "), std::string::npos);
  EXPECT_NE(shown.find("\nEthernet1/7 "), std::string::npos);
  EXPECT_EQ(shown.find("\nEthernet1/4 "), std::string::npos);
  EXPECT_EQ(p::xport_sent_log().size(), 2u);  // two samples, one request each
  p::xport_reset();
  p::xport_set_logging(true);
  EXPECT_EQ(run("clear counters interface e1/1-4,po1"), "cleared 5 interfaces\n");
  EXPECT_EQ(p::xport_sent_log().size(), 1u);
  EXPECT_EQ(run("set port-rate interface e1/1-48 rate 10"), "sampling interval 10 set on 48 interfaces\n");
  EXPECT_EQ(p::xport_sent_log().size(), 2u);
  p::xport_set_logging(false);
  sh::Records records;
  ASSERT_EQ(sh::fetch_intf_records(session_.xport_handle, 0x1A010001, 0x1A010004, 0, &records), 0u);
  ASSERT_EQ(records.count(), 4u);
  for (size_t i = 0; i < records.count(); ++i)
    EXPECT_NE(tallix::wire::load_u32(records.at(i) + rec::kLastClearedSecOff), 0u) << i;
  const std::string refused = run("set port-rate interface e1/1-2 rate 5000", sh::Outcome::kFailed);
  EXPECT_EQ(refused, "");
}

// Filters take the whole output of any command, the handlers' text and the
// shell's own lines alike.
TEST_F(ShellSession, FiltersApplyToEveryCommandsOutput) {
  EXPECT_EQ(run("show vlan counters 10-11 | include Vlan Id"),
            "Vlan Id                             :10 \nVlan Id                             :11 \n");
  EXPECT_EQ(run("show interface counters | include ^Ethernet2/ | count"), "48\n");
  EXPECT_EQ(run("clear counters interface e1/5 | exclude ^Clearing"), "cleared 1 interface\n");
  EXPECT_EQ(run("show vlan counters 10 | json | include vlan_id"), "      \"vlan_id\": 10,\n");
  // Before "| json" a filter chooses rows: the records whose table line it keeps.
  const auto rows = nlohmann::json::parse(run("show interface counters | include ^Ethernet1/1\\s | json"));
  ASSERT_EQ(rows["interfaces"].size(), 1u);
  EXPECT_EQ(rows["interfaces"][0]["name"], "Ethernet1/1");
  const auto vlans = nlohmann::json::parse(run("show vlan counters 10-20 | exclude ^1[0-8] | json"));
  ASSERT_EQ(vlans["vlans"].size(), 2u);
  EXPECT_EQ(vlans["vlans"][1]["vlan_id"], 20u);
  // Where there are no rows to choose, or the filter counts, it is refused;
  // filters that keep no row fail the command (the JSON says so too).
  StderrCapture err;
  const auto none =
      nlohmann::json::parse(run("show interface counters | include nothing | json", sh::Outcome::kFailed));
  EXPECT_TRUE(none["interfaces"].empty());
  EXPECT_EQ(run("clear counters interface e1/5 | include cleared | json", sh::Outcome::kFailed), "");
  EXPECT_EQ(run("show interface counters | count | json", sh::Outcome::kFailed), "");
  const std::string refusals = err.take();
  EXPECT_NE(refusals.find("% clear counters interface Ethernet1/5: text filters before JSON choose rows"),
            std::string::npos)
      << refusals;
  EXPECT_NE(refusals.find("'| count' before JSON does not combine with it"), std::string::npos) << refusals;
  EXPECT_NE(refusals.find("% show interface counters: no row matches the filters"), std::string::npos)
      << refusals;
}

// Clears and sets with JSON: one object saying how it went, for scripts.
TEST_F(ShellSession, ClearAndSetGiveAJsonResult) {
  struct Case {
    const char* line;
    bool ok;
    uint32_t result;
    const char* error;
    const char* output_has;
  };
  const Case cases[] = {
      {"clear counters interface e1/5 | json", true, 0, nullptr, "cleared 1 interface\n"},
      {"clear counters interface e1/1-4 | json", true, 0, nullptr, "cleared 4 interfaces\n"},
      {"set port-rate interface e1/5 rate 5000 | json", false, 22, "the rate failed (invalid argument)",
       "Received ret 22 from tallix_set_port_rate\n"},
      {"clear vlan counters 2 | json", false, 2, "no VLAN 2 in the service's table", ""},
      {"clear vlan counters 10-12 | json", true, 0, nullptr, "cleared 3 VLANs\n"},
  };
  for (const auto& c : cases) {
    tallix::test::StdoutCapture out;
    const sh::Outcome o = sh::run_line(session_, c.line);
    const std::string text = out.take();
    SCOPED_TRACE(c.line);
    EXPECT_EQ(o, c.ok ? sh::Outcome::kHandled : sh::Outcome::kFailed);
    const auto j = nlohmann::json::parse(text);
    EXPECT_EQ(j["ok"], c.ok);
    EXPECT_EQ(j["result"], c.result);
    if (c.error != nullptr) {
      EXPECT_EQ(j["error"], c.error);
    } else {
      EXPECT_FALSE(j.contains("error"));
    }
    EXPECT_NE(j["output"].get<std::string>().find(c.output_has), std::string::npos) << j["output"];
  }
}

// Local clears: a baseline of this user's, kept in a file across runs,
// subtracted in the views, dropped by a newer service clear or by reset.
TEST_F(ShellSession, LocalClearBaselinesLastAcrossRunsUntilAServiceClear) {
  char dir[] = "/tmp/tallix-shell-baselines-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/tallix/baselines";
  const auto direct_bytes_in = [this](uint32_t if_index) {
    sh::Records r;
    EXPECT_EQ(sh::fetch_intf_records(session_.xport_handle, if_index, if_index, 0, &r), 0u);
    return counter(r.at(0), rec::kL3RoutedBytesIn);
  };
  const auto json_bytes_in = [this](const std::string& line) {
    const auto j = nlohmann::json::parse(run(line));
    return j["interfaces"][0];
  };
  sw_->advance(10s);
  {
    sh::Baselines first_run(file);
    session_.baselines = &first_run;
    const uint64_t at_baseline = direct_bytes_in(0x1A010005);
    EXPECT_EQ(run("clear counters interface e1/5,e1/6 local"),
              "local baselines of 2 interfaces recorded; the service's counters are not cleared\n");
    sw_->advance(1s);
    const auto o = json_bytes_in("show interface e1/5 counters | json");
    EXPECT_EQ(o["l3_routed_bytes_in"].get<uint64_t>(), direct_bytes_in(0x1A010005) - at_baseline);
    EXPECT_TRUE(o.contains("local_baseline_ns"));
    // The service's own counters are untouched.
    EXPECT_GT(direct_bytes_in(0x1A010005), at_baseline);
  }
  {
    // The next run of the shell reads the same file.
    sh::Baselines second_run(file);
    std::string error;
    ASSERT_TRUE(second_run.load(&error)) << error;
    session_.baselines = &second_run;
    EXPECT_TRUE(json_bytes_in("show interface e1/5 counters | json").contains("local_baseline_ns"));
    const std::string summary = run("show interface e1/5-7 counters");
    EXPECT_NE(summary.find("Counters of 2 lines since local baselines"), std::string::npos) << summary;
    // A service clear is newer than the baseline: it goes, for good.
    run("clear counters interface e1/5");
    EXPECT_FALSE(json_bytes_in("show interface e1/5 counters | json").contains("local_baseline_ns"));
    EXPECT_EQ(run("clear counters interface e1/6 local reset"), "dropped local baselines of 1 interface\n");
    EXPECT_TRUE(second_run.empty());
  }
  sh::Baselines third_run(file);
  std::string error;
  ASSERT_TRUE(third_run.load(&error));
  EXPECT_TRUE(third_run.empty());
  // A JSON result for the local clear too; 'local' is for clears only.
  session_.baselines = &third_run;
  const auto j = nlohmann::json::parse(run("clear vlan counters 10-12 local | json"));
  EXPECT_EQ(j["ok"], true);
  EXPECT_NE(j["output"].get<std::string>().find("local baselines of 3 VLANs recorded"), std::string::npos);
  run("show vlan counters 10 local", sh::Outcome::kFailed);
  session_.baselines = nullptr;
  std::system(("rm -rf " + std::string(dir)).c_str());
}

// A baseline belongs to the run of the service it was taken on: the next run
// of the switch counts past it (so no counter goes below it), and it is
// dropped all the same, with one line on standard error.
TEST_F(ShellSession, ABaselineOfAnEarlierRunOfTheServiceIsDropped) {
  char dir[] = "/tmp/tallix-shell-baselines-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/tallix/baselines";
  sw_->advance(10s);
  sh::Baselines baselines(file);
  session_.baselines = &baselines;
  run("clear counters interface e1/1-2 local");
  // The switch restarts and runs longer than it had when the baseline was taken.
  sw_.reset();
  tallix::sim::SimConfig config;
  config.manual_clock = true;
  sw_ = tallix::sim::EmbeddedSwitch::start(config);
  ASSERT_NE(sw_, nullptr);
  sw_->advance(20s);
  StderrCapture err;
  const auto j = nlohmann::json::parse(run("show interface e1/1 counters | json"));
  const std::string note = err.take();
  const uint64_t service_bytes = counter(intf_records().at(0), rec::kL3RoutedBytesIn);
  EXPECT_EQ(j["interfaces"][0]["l3_routed_bytes_in"].get<uint64_t>(), service_bytes);
  EXPECT_FALSE(j["interfaces"][0].contains("local_baseline_ns"));
  EXPECT_NE(note.find("% 1 local baseline dropped: taken on another run of the statistics service"),
            std::string::npos)
      << note;
  EXPECT_EQ(std::count(note.begin(), note.end(), '\n'), 1);
  // Gone from the file too; the other port's goes when it is next read.
  sh::Baselines reread(file);
  std::string error;
  ASSERT_TRUE(reread.load(&error)) << error;
  int64_t taken = 0;
  EXPECT_FALSE(reread.has(TALLIX_KEY_INTF, 0x1A010001, &taken));
  EXPECT_TRUE(reread.has(TALLIX_KEY_INTF, 0x1A010002, &taken));
  session_.baselines = nullptr;
  std::system(("rm -rf " + std::string(dir)).c_str());
}

// Every id: the ids between configured VLANs do not stop the clear.
TEST_F(ShellSession, ClearOfEveryVlanIdReachesTheLastVlans) {
  sw_->advance(10s);
  EXPECT_EQ(run("clear vlan counters 1-4094"), "cleared 207 VLANs\n");
  const std::string shown = run("show vlan counters 4000");
  EXPECT_NE(shown.find("L2 Unicast Octets                   :0 \n"), std::string::npos) << shown;
}

TEST_F(ShellSession, DefaultChassisHasTheNamesOperatorsType) {
  ASSERT_GE(session_.ports.size(), 96u);
  for (const char* line : {"show interface ethernet1/1 counters", "show interface Ethernet2/48 counters",
                           "show interface po1 counters"})
    EXPECT_NE(run(line).find("Entries returned 1"), std::string::npos) << line;
}

TEST_F(ShellSession, InterfaceJsonMatchesTheClientApi) {
  sw_->advance(5s);
  const auto whole = nlohmann::json::parse(run("show interface e1/5 counters | json"));
  const auto& j = whole["interfaces"];
  sh::Records direct;
  ASSERT_EQ(sh::fetch_intf_records(session_.xport_handle, 0x1A010005, 0x1A010005, 0, &direct), 0u);
  ASSERT_EQ(j.size(), 1u);
  ASSERT_EQ(direct.count(), 1u);
  EXPECT_EQ(j[0]["name"], "Ethernet1/5");
  EXPECT_EQ(j[0]["key_id"], 0x1A010005u);
  EXPECT_EQ(j[0]["l3_routed_bytes_in"], counter(direct.at(0), rec::kL3RoutedBytesIn));
  EXPECT_EQ(j[0]["l3_ipv6_mcast_packets_out"], counter(direct.at(0), rec::kL3Ipv6McastPacketsOut));
  EXPECT_EQ(j[0]["mpls_ucast_bytes_in"], counter(direct.at(0), rec::kMplsUcastBytesIn));
  EXPECT_GT(j[0]["l3_routed_bytes_in"].get<uint64_t>(), 0u);
  // One shape for one port, a list, a range, the one-port view and all, once
  // or under watch: the same members in the same order.
  const auto members = [](const nlohmann::json& doc, const char* rows) {
    std::vector<std::string> top, row;
    for (const auto& [k, v] : doc.items()) top.push_back(k);
    for (const auto& [k, v] : doc[rows][0].items()) row.push_back(k);
    return std::make_pair(top, row);
  };
  const auto shape = members(whole, "interfaces");
  for (const char* line : {"show interface e1/5,po1 counters | json", "show interface e1/1-3 counters | json",
                           "show interface e1/5 | json", "show interface counters | json"})
    EXPECT_EQ(members(nlohmann::json::parse(run(line)), "interfaces"), shape) << line;
  for (const char* want : {"speed_bps", "last_cleared", "traffic", "rates"})
    EXPECT_TRUE(j[0].contains(want)) << want;
  EXPECT_TRUE(whole.contains("sampled_at_ns"));
  EXPECT_TRUE(whole.contains("interval_ns"));
  EXPECT_TRUE(j[0]["last_cleared"].is_null());  // never cleared
  run("clear counters interface e1/5");
  const auto cleared = nlohmann::json::parse(run("show interface e1/5 | json"));
  EXPECT_EQ(cleared["interfaces"][0]["last_cleared"].get<std::string>().size(),
            30u);  // 2026-...T..:..:..nnnnnnnnnZ
  const auto vlan_shape = members(nlohmann::json::parse(run("show vlan counters brief | json")), "vlans");
  for (const char* line : {"show vlan counters 10 | json", "show vlan counters 10-12,20 | json"})
    EXPECT_EQ(members(nlohmann::json::parse(run(line)), "vlans"), vlan_shape) << line;
}

TEST_F(ShellSession, VlanJsonMatchesTheClientApi) {
  sw_->advance(3s);
  const auto j = nlohmann::json::parse(run("show vlan counters 10-11,20 | json"))["vlans"];
  const uint32_t ids[] = {10, 11, 20};
  CounterList* list = nullptr;
  ASSERT_EQ(tallix_get_vlan_counters(session_.xport_handle, ids, 3, &list, 0), 0u);
  sh::Records direct;
  direct.append_list(list);
  tallix_lib_free(list);
  ASSERT_EQ(j.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(j[i]["vlan_id"], ids[i]);
    EXPECT_EQ(j[i]["l2_ucast_octets"], counter(direct.at(i), rec::kL2UcastOctets));
    EXPECT_EQ(j[i]["l3_ucast_packets_out"], counter(direct.at(i), rec::kVlanL3UcastPacketsOut));
  }
  // A listed VLAN the service does not have comes back with its result.
  const auto missing = nlohmann::json::parse(run("show vlan counters 5,10 | json"))["vlans"];
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0]["vlan_id"], 5u);
  EXPECT_NE(missing[0]["result"], 0u);
  EXPECT_EQ(missing[1]["result"], 0u);
  // The whole table: every VLAN the service has, and only those.
  const auto all = nlohmann::json::parse(run("show vlan counters | json"))["vlans"];
  EXPECT_EQ(all.size(), 1u + 11u + 100u + 95u);
}

TEST_F(ShellSession, SummaryRatesOverTheSteppedClock) {
  sw_->advance(10s);
  const sh::Records before = intf_records();
  // The summary samples now, waits one (stepped) second, samples again.
  const auto j = nlohmann::json::parse(run("show interface counters | json"));
  const sh::Records after = intf_records();
  EXPECT_EQ(j["interval_ns"], 1000000000);
  ASSERT_EQ(j["interfaces"].size(), after.count());
  uint64_t moving = 0;
  for (size_t i = 0; i < after.count(); ++i) {
    const auto& o = j["interfaces"][i];
    ASSERT_EQ(o["key_id"], key_of(after.at(i)));
    EXPECT_EQ(o["l3_routed_bytes_in"], counter(after.at(i), rec::kL3RoutedBytesIn));
    // Rates of the IF-MIB figures: routed + MPLS bytes, unicast + multicast + MPLS packets.
    const auto sum = [](const uint8_t* r, std::initializer_list<size_t> slots) {
      uint64_t v = 0;
      for (size_t k : slots) v += counter(r, k);
      return v;
    };
    const uint64_t bytes = sum(after.at(i), {rec::kL3RoutedBytesIn, rec::kMplsUcastBytesIn}) -
                           sum(before.at(i), {rec::kL3RoutedBytesIn, rec::kMplsUcastBytesIn});
    const std::initializer_list<size_t> out_pkts = {rec::kL3UcastPacketsOut, rec::kL3McastPacketsOut,
                                                    rec::kMplsUcastPacketsOut};
    const uint64_t pkts = sum(after.at(i), out_pkts) - sum(before.at(i), out_pkts);
    EXPECT_EQ(o["rates"]["bits_in_per_sec"], bytes * 8) << o["name"];
    EXPECT_EQ(o["rates"]["packets_out_per_sec"], pkts) << o["name"];
    EXPECT_EQ(o["rates"]["restarted"], false);
    EXPECT_LE(o["rates"]["bits_in_per_sec"].get<uint64_t>(), o["speed_bps"].get<uint64_t>()) << o["name"];
    moving += bytes != 0;
  }
  EXPECT_GT(moving, 0u);
}

TEST_F(ShellSession, AClearBetweenSamplesShowsAsARestart) {
  sw_->advance(30s);
  sh::Sample a, b;
  ASSERT_EQ(sh::sample_interfaces(session_.xport_handle, session_.ports, *pacer_, &a), 0u);
  pacer_->wait(1s);
  run("clear counters interface ethernet1/5");
  pacer_->wait(1s);
  ASSERT_EQ(sh::sample_interfaces(session_.xport_handle, session_.ports, *pacer_, &b), 0u);
  const auto j = nlohmann::json::parse(sh::interface_summary_json(session_.ports, a, b));
  bool found = false;
  for (const auto& o : j["interfaces"]) {
    if (o["name"] != "Ethernet1/5") {
      EXPECT_EQ(o["rates"]["restarted"], false) << o["name"];
      continue;
    }
    found = true;
    EXPECT_EQ(o["rates"]["restarted"], true);
    // The stepped clock is not the wall's, which the clear stamp is in: the
    // time since the clear is not known, so there is no figure (a figure
    // over the whole interval would understate the rate).
    EXPECT_TRUE(o["rates"]["bits_in_per_sec"].is_null());
  }
  EXPECT_TRUE(found);
  const std::string text = sh::interface_summary_text(session_.ports, a, b);
  const size_t line = text.find("Ethernet1/5 ");
  ASSERT_NE(line, std::string::npos);
  EXPECT_EQ(text.substr(text.find('\n', line) - 2, 2), " *");
  EXPECT_NE(text.find("* cleared between the samples"), std::string::npos);
  EXPECT_NE(text.substr(line, text.find('\n', line) - line).find("        - "), std::string::npos);
}

TEST_F(ShellSession, VlanBriefListsEveryVlanWithRates) {
  const std::string text = run("show vlan counters brief 10-12");
  EXPECT_EQ(text.substr(0, 5), "Vlan ");
  EXPECT_NE(text.find("\n10 "), std::string::npos);
  EXPECT_NE(text.find("\n12 "), std::string::npos);
  EXPECT_NE(text.find("3 VLANs. Rates"), std::string::npos);
}

TEST_F(ShellSession, CtrlCStopsAVlanWalkAndReturns) {
  sh::interrupt_transport();
  // Each reply takes 20 ms: the walk of the whole table would take seconds.
  p::xport_delay_replies(100000, 20ms);
  // Ctrl-C once the walk is under way (three requests sent).
  p::xport_set_logging(true);
  std::thread presser([] {
    EXPECT_TRUE(tallix::test::eventually([] { return p::xport_sent_log().size() >= 3; }, 20s, 1ms));
    sh::raise_interrupt();
  });
  const auto start = std::chrono::steady_clock::now();
  const std::string out = run("show vlan counters", sh::Outcome::kInterrupted);
  const auto took = std::chrono::steady_clock::now() - start;
  presser.join();
  p::xport_set_logging(false);
  EXPECT_LT(took, 3s);
  // Some VLANs were shown, not all of them.
  size_t shown = 0;
  for (size_t at = out.find("Vlan Id"); at != std::string::npos; at = out.find("Vlan Id", at + 1)) ++shown;
  EXPECT_GT(shown, 0u);
  EXPECT_LT(shown, 207u);
  // The next command runs normally.
  p::xport_clear_faults();
  sh::clear_interrupt();
  EXPECT_NE(run("show vlan counters 10").find("Vlan Id                             :10 \n"),
            std::string::npos);
}

TEST_F(ShellSession, CtrlCStopsAWatch) {
  // Ctrl-C at the sixth wait: the watch's third sample.
  pacer_->interrupt_at_wait(6);
  const std::string out = run("watch 1 show interface counters", sh::Outcome::kInterrupted);
  // The header: command, interval, the sample's local time and age.
  EXPECT_TRUE(
      std::regex_search(out, std::regex("^Every 1 s: show interface counters   sample "
                                        "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                                        "\\([0-9]+\\.[0-9] s old\\)   \\(Ctrl-C to stop\\)\n\nInterface ")))
      << out.substr(0, 200);
  size_t refreshes = 0;
  for (size_t at = out.find("Every 1 s:"); at != std::string::npos; at = out.find("Every 1 s:", at + 1))
    ++refreshes;
  EXPECT_GE(refreshes, 2u);
}

// A refresh whose sample fails is reported and the watch goes on; the next
// refresh starts from fresh samples, not from what the failed one left.
TEST_F(ShellSession, WatchSurvivesAFailedSample) {
  for (const char* line : {"watch 1 show interface counters", "watch 1 show vlan counters brief 10"}) {
    SCOPED_TRACE(line);
    unsigned waits = 0;
    pacer_ = std::make_unique<sh::SteppedPacer>(
        [this, &waits](std::chrono::nanoseconds d) {
          sw_->advance(d);
          // After the first refresh: its next sample times out.
          if (++waits == 2) p::xport_fail_recvs({ETIMEDOUT});
        },
        0ns);
    pacer_->interrupt_at_wait(6);
    session_.pacer = pacer_.get();
    tallix::test::StdoutCapture capture;
    EXPECT_EQ(sh::run_line(session_, line), sh::Outcome::kInterrupted);
    const std::string out = capture.take();
    size_t tables = 0;
    for (size_t at = out.find("Rates (bits"); at != std::string::npos; at = out.find("Rates (bits", at + 1))
      ++tables;
    EXPECT_GE(tables, 2u) << out;
    sh::clear_interrupt();
    p::xport_clear_faults();
  }
}

// The trend column of a watch: one mark per refresh, the newest last, from
// the stepped clock's samples.
TEST_F(ShellSession, WatchDrawsATrendOfEachRowsRate) {
  pacer_->interrupt_at_wait(5);
  setenv("LC_ALL", "C", 1);
  const std::string out = run("watch 1 show vlan counters brief 10-11", sh::Outcome::kInterrupted);
  unsetenv("LC_ALL");
  EXPECT_NE(out.find(" L3out p/s Trend   \n"), std::string::npos) << out;
  // The last refresh: each VLAN row ends in its marks, ASCII in the C locale.
  const size_t last = out.rfind("\n10 ");
  ASSERT_NE(last, std::string::npos);
  const std::string row = out.substr(last + 1, out.find('\n', last + 1) - last - 1);
  const std::string marks = row.substr(row.size() - sh::kSparkWidth);
  EXPECT_EQ(marks.find_first_not_of(" _.-:=+*#"), std::string::npos) << row;
  EXPECT_GE(std::count_if(marks.begin(), marks.end(), [](char ch) { return ch != ' '; }), 3) << row;
}

TEST_F(ShellSession, WatchWithJsonPrintsOneDocumentALine) {
  pacer_->interrupt_at_wait(6);
  const std::string out = run("watch 3 show vlan counters brief 10-11 | json", sh::Outcome::kInterrupted);
  size_t documents = 0;
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const auto j = nlohmann::json::parse(out.substr(at, end - at));
    EXPECT_EQ(j["interval_ns"], 3000000000);
    EXPECT_EQ(j["vlans"].size(), 2u);
    ++documents;
    at = end + 1;
  }
  EXPECT_GE(documents, 2u);
}

}  // namespace
