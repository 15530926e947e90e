// The programs of examples/ run as a user runs them: against a tallix-statsd
// (manual clock, so nothing moves between the example and the shell), each
// compared field by field with the shell's --json of the same records.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "statsd_process.h"

namespace tallix::test {
namespace {

using nlohmann::json;

// Limit for one child program. The shell and the examples share it, so a program that hangs fails
// its own test instead of stalling the suite.
constexpr std::chrono::seconds kTimeout{20};

std::string example(const std::string& name) { return std::string(TALLIX_EXAMPLES_DIR) + "/" + name; }

// GoogleTest builds a new fixture for each test, so each one has a daemon of its own, and a test
// that clears counters cannot change what another one reads.
class Examples : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running, so no test compares figures from a
  // daemon that did not start.
  void SetUp() override {
    ASSERT_TRUE(statsd_.start()) << statsd_.log();
    // A second of traffic, so that the counters are not all zero; then they
    // stay as they are until a client moves the clock again.
    std::string out;
    ASSERT_EQ(shell({"--manual-clock", "-c", "show interface counters"}, &out), 0) << out;
  }

  // Returns the shell's exit status, with its output in *out. The caller's arguments come after
  // --connect, so a test names only options and commands.
  int shell(std::vector<std::string> args, std::string* out) {
    // env sets LSAN_OPTIONS for the child alone. The macro is a string literal, so it joins the
    // text before it into one argument.
    std::vector<std::string> argv = {"/usr/bin/env", "LSAN_OPTIONS=suppressions=" TALLIX_SHELL_LSAN_SUPP,
                                     TALLIX_SHELL_BIN, "--connect", statsd_.run_dir()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv, kTimeout, out);
  }

  // Returns an array with one element for each document the shell printed: two commands that
  // answer well give an array of two. records_of() then flattens it, so callers need not know
  // which command a record came from.
  json shell_json(const std::vector<std::string>& commands) {
    std::vector<std::string> args = {"--json"};
    for (const auto& c : commands) {
      args.push_back("-c");
      args.push_back(c);
    }
    std::string out;
    EXPECT_EQ(shell(args, &out), 0) << out;
    // One document a command, one after another.
    json all = json::array();
    std::istringstream in(out);
    try {
      // std::ws eats the newline after the last document. Without it peek() would see that
      // newline, and the loop would try to parse a document that is not there.
      while ((in >> std::ws).peek() != std::char_traits<char>::eof()) {
        json one;
        in >> one;
        all.push_back(std::move(one));
      }
    } catch (const json::exception& e) {
      // Output that does not parse is a non-fatal failure: the documents read before it are still
      // returned, and the caller's own checks go on.
      ADD_FAILURE() << e.what() << "\n" << out;
    }
    return all;
  }

  // An example with the environment that selects this daemon's socket.
  int run(const std::string& name, const std::vector<std::string>& args, std::string* out) {
    std::vector<std::string> argv = {"/usr/bin/env", "TALLIX_XPORT=socket",
                                     "TALLIX_RUN_DIR=" + statsd_.run_dir(), example(name)};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv, kTimeout, out);
  }

  StatsdProcess statsd_;
};

// Splits on white space and drops blank lines: "a b", an empty line and "c" give {{a, b}, {c}}.
// The tests can therefore count lines as records.
std::vector<std::vector<std::string>> words_of_lines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (!w.empty()) lines.push_back(w);
  }
  return lines;
}

// Every record of a JSON answer, whatever its shape: a list of records, or
// several of them (one a command), or a summary view's object.
void collect_records(const json& j, std::vector<json>* out) {
  if (j.is_array()) {
    for (const auto& e : j) collect_records(e, out);
  } else if (j.is_object()) {
    // An object with a key_id is a record and is taken whole, without a look inside it. Other
    // objects are only containers, so the search goes on in their values; plain values end it.
    if (j.contains("key_id")) {
      out->push_back(j);
    } else {
      for (const auto& [key, value] : j.items()) collect_records(value, out);
    }
  }
}

std::vector<json> records_of(const json& j) {
  std::vector<json> out;
  collect_records(j, &out);
  return out;
}

TEST_F(Examples, InterfaceCountersPrintsEveryCounterAsTheShellShowsIt) {
  const std::vector<std::string> names = {"Ethernet1/1", "Ethernet2/7", "port-channel1"};
  std::string out;
  ASSERT_EQ(run("interface_counters", names, &out), 0) << out;
  std::vector<std::string> commands;
  for (const auto& n : names) commands.push_back("show interface " + n + " counters");
  const std::vector<json> records = records_of(shell_json(commands));
  std::map<std::string, json> shown;
  for (const auto& r : records)
    if (r.contains("name")) shown.emplace(r["name"].get<std::string>(), r);
  // emplace keeps the first record of a name, so equal sizes mean that the shell answered for as
  // many interfaces as were asked for.
  ASSERT_EQ(shown.size(), names.size()) << out;

  size_t compared = 0;
  for (const auto& w : words_of_lines(out)) {
    ASSERT_EQ(w.size(), 3u) << out;
    ASSERT_TRUE(shown.count(w[0])) << w[0];
    const json& r = shown[w[0]];
    // The example prints a word where the JSON has a number: "never" stands for 0. The row is
    // checked here and left out of the count below.
    if (w[1] == "last_cleared") {
      EXPECT_EQ(w[2], "never") << w[0];
      EXPECT_EQ(r["last_cleared_sec"], 0);
      continue;
    }
    ASSERT_TRUE(r.contains(w[1])) << w[1];
    EXPECT_EQ(std::stoull(w[2]), r[w[1]].get<uint64_t>()) << w[0] << " " << w[1];
    ++compared;
  }
  // 32 counters for each of 3 interfaces make 96 comparisons. Without this count, an example that
  // printed fewer rows would still pass the loop.
  EXPECT_EQ(compared, 32u * names.size());
  EXPECT_GT(shown["Ethernet1/1"]["l3_routed_bytes_in"].get<uint64_t>(), 0u) << "no traffic counted";

  EXPECT_NE(run("interface_counters", {"Ethernet9/9"}, &out), 0);
  EXPECT_NE(out.find("no interface Ethernet9/9"), std::string::npos) << out;
}

TEST_F(Examples, VlanWalkVisitsEveryVlanTheShellLists) {
  std::string out;
  ASSERT_EQ(run("vlan_walk", {}, &out), 0) << out;
  std::map<uint64_t, json> shown;
  for (const auto& r : records_of(shell_json({"show vlan counters"})))
    shown[r["vlan_id"].get<uint64_t>()] = r;
  // With a single VLAN the walk would never have to step from one to the next.
  ASSERT_GT(shown.size(), 1u);

  const auto lines = words_of_lines(out);
  // As many lines as VLANs, ids that strictly rise and each id known to the shell: together these
  // prove that no VLAN is missed or visited twice.
  ASSERT_EQ(lines.size(), shown.size()) << out;
  uint64_t last = 0;
  for (const auto& w : lines) {
    ASSERT_EQ(w.size(), 4u) << out;
    const uint64_t vlan = std::stoull(w[0]);
    EXPECT_GT(vlan, last) << "the walk goes forward";
    last = vlan;
    ASSERT_TRUE(shown.count(vlan)) << vlan;
    for (size_t k = 1; k < w.size(); ++k) {
      const auto eq = w[k].find('=');
      ASSERT_NE(eq, std::string::npos) << w[k];
      // A word is name=value, split at the first '='. A name the shell does not know gives a null,
      // and get() then throws, which fails the test.
      EXPECT_EQ(std::stoull(w[k].substr(eq + 1)), shown[vlan][w[k].substr(0, eq)].get<uint64_t>())
          << vlan << " " << w[k];
    }
  }
}

TEST_F(Examples, ClearCountersShowsTheTimeTheShellThenShows) {
  std::string out;
  ASSERT_EQ(run("clear_counters", {"Ethernet1/5"}, &out), 0) << out;
  // "Ethernet1/5 last cleared 2026-12-30T14:32:54.833316968Z (1798641174)"
  const auto open = out.find('('), close = out.find(')');
  ASSERT_NE(close, std::string::npos) << out;
  // In the sample line above this takes "1798641174", the whole seconds that the shell reports as
  // last_cleared_sec.
  const int64_t sec = std::stoll(out.substr(open + 1, close - open - 1));
  const auto records = records_of(shell_json({"show interface Ethernet1/5 counters"}));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0]["last_cleared_sec"].get<int64_t>(), sec) << out;
  EXPECT_EQ(records[0]["l3_routed_bytes_in"], 0) << "cleared, and the clock stood still";
  EXPECT_NE(out.find("since the clear 0, since the service started "), std::string::npos) << out;
  EXPECT_EQ(out.find("since the service started 0\n"), std::string::npos) << "the SNMP view is not cleared";
}

TEST_F(Examples, SocketTransportChosenFromCReadsIfMibOctets) {
  std::string out;
  // Before any clear the operator's figures are the SNMP view's; after one
  // (the clock standing still) only the SNMP view, IF-MIB's, still has them.
  std::map<std::string, json> shown;
  // Taken before the clear below, because the operator figures compared in the loop are zero
  // afterwards.
  for (const auto& r : records_of(shell_json({"show interface counters"})))
    shown[r["name"].get<std::string>()] = r;
  ASSERT_EQ(shell({"-c", "clear counters"}, &out), 0) << out;
  // No environment: the program selects the socket itself.
  ASSERT_EQ(run_command({example("socket_transport"), statsd_.run_dir()}, kTimeout, &out), 0) << out;
  const auto lines = words_of_lines(out);
  ASSERT_EQ(lines.size(), shown.size()) << out;
  for (const auto& w : lines) {
    ASSERT_EQ(w.size(), 4u) << out;
    ASSERT_TRUE(shown.count(w[0])) << w[0];
    const json& r = shown[w[0]];
    EXPECT_EQ(std::stoull(w[1]), r["speed_bps"].get<uint64_t>()) << w[0];
    EXPECT_EQ(std::stoull(w[2]),
              r["l3_routed_bytes_in"].get<uint64_t>() + r["mpls_ucast_bytes_in"].get<uint64_t>())
        << w[0];
    EXPECT_EQ(std::stoull(w[3]),
              r["l3_routed_bytes_out"].get<uint64_t>() + r["mpls_ucast_bytes_out"].get<uint64_t>())
        << w[0];
  }

  const std::string empty = make_temp_dir("tallix-no-daemon");
  // A directory without a daemon must give exit status 1 and a hint. Both checks are non-fatal, so
  // the directory is removed either way.
  EXPECT_EQ(run_command({example("socket_transport"), empty}, kTimeout, &out), 1);
  EXPECT_NE(out.find("is tallix-statsd running"), std::string::npos) << out;
  remove_tree(empty);
}

}  // namespace
}  // namespace tallix::test
