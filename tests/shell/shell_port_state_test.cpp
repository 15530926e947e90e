// The port manager's commands in the shell, on the embedded switch with a
// manual clock: shutdown and its undoing, pulled and plugged cables, show
// interface status in text and JSON, what a down port counts, bad lists.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "shell_runner.h"

using tallix::test::run_shell;
using tallix::test::ShellRun;

namespace {

// With json set, --json goes ahead of the commands and applies to the whole run, so no command
// needs its own "| json" filter.
ShellRun shell(std::vector<std::string> commands, bool json = false) {
  std::vector<std::string> args = {"--manual-clock"};
  if (json) args.push_back("--json");
  for (auto& c : commands) {
    args.push_back("-c");
    args.push_back(std::move(c));
  }
  return run_shell(args);
}

TEST(ShellPortState, ChangesSayWhatEachPortIsNow) {
  // Shutting e1/5 a second time is no error: the line gains "(unchanged)" and the status stays 0.
  // Only e1/7 is plugged in again, so e1/6 keeps its last state.
  const ShellRun r = shell({"shutdown interface e1/5", "shut int e1/5", "set interface e1/6-7 link down",
                            "no shutdown interface e1/5", "set interface e1/7 link up"});
  EXPECT_EQ(r.status, 0) << r.err;
  // A range gives one line per port. Shutting a port leaves its link "connected", since admin
  // state and cable are kept apart.
  EXPECT_EQ(r.out,
            "Ethernet1/5: admin down, oper down, link connected\n"
            "Ethernet1/5: admin down, oper down, link connected (unchanged)\n"
            "Ethernet1/6: admin up, oper down, link unplugged\n"
            "Ethernet1/7: admin up, oper down, link unplugged\n"
            "Ethernet1/5: admin up, oper up, link connected\n"
            "Ethernet1/7: admin up, oper up, link connected\n");
}

TEST(ShellPortState, StatusShowsConnectedDisabledAndNotconnectWithTheLastChange) {
  // No command names po7 until the view. It goes down through e1/40, which is unplugged, and
  // e2/40, which is shut, so either way of being down counts for a member.
  const ShellRun r =
      shell({"shutdown interface e1/5", "set interface e1/6 link down", "set interface e1/40 link down",
             "shutdown interface e2/40", "show interface e1/4-6,po7 status"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Skips the confirmations of the four changes, which are printed ahead of the table.
  const std::string table = r.out.substr(r.out.find("Port "));
  EXPECT_EQ(table,
            "Port              Status       Speed  Type          Last change\n"
            "Ethernet1/4       connected      10G  ethernet      never\n"
            "Ethernet1/5       disabled       10G  ethernet      0s ago\n"
            "Ethernet1/6       notconnect     10G  ethernet      0s ago\n"
            "port-channel7     notconnect     50G  port-channel  0s ago\n"
            "4 ports: 1 connected, 1 disabled, 2 notconnect.\n")
      << "a port-channel whose members are all down is down";
  // The whole chassis, through a filter.
  const ShellRun all = shell({"set interface e2/1 link down", "show interface status | include notconnect"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_NE(all.out.find("Ethernet2/1       notconnect"), std::string::npos) << all.out;
  // The summary line passes the filter because it contains "notconnect" itself. Its numbers cover
  // the whole chassis (99 + 0 + 1 = 100), not just the rows the filter let through.
  EXPECT_NE(all.out.find("100 ports: 99 connected, 0 disabled, 1 notconnect."), std::string::npos) << all.out;
}

TEST(ShellPortState, JsonGivesEachPortsStateAndTheChangesResult) {
  const ShellRun r = shell({"shutdown interface e1/5", "show interface e1/5-6 status"}, true);
  ASSERT_EQ(r.status, 0) << r.err;
  // The two documents follow each other directly. The closing brace of the first is at split and
  // the opening brace of the second at split + 2, hence the lengths and offsets used in the two
  // parses.
  const size_t split = r.out.find("}\n{");
  ASSERT_NE(split, std::string::npos) << r.out;
  const auto change = nlohmann::json::parse(r.out.substr(0, split + 1));
  // The command is given back with the port's name written out, not as it was typed.
  EXPECT_EQ(change["command"], "shutdown interface Ethernet1/5");
  EXPECT_EQ(change["ok"], true);
  EXPECT_EQ(change["interfaces"][0]["status"], "disabled");
  EXPECT_EQ(change["interfaces"][0]["changed"], true);
  const auto status = nlohmann::json::parse(r.out.substr(split + 2));
  ASSERT_EQ(status["interfaces"].size(), 2u);
  EXPECT_EQ(status["interfaces"][0]["name"], "Ethernet1/5");
  EXPECT_EQ(status["interfaces"][0]["admin"], "down");
  EXPECT_EQ(status["interfaces"][0]["oper"], "down");
  EXPECT_EQ(status["interfaces"][0]["oper_changes"], 1);
  EXPECT_EQ(status["interfaces"][1]["status"], "connected");
  // JSON gives the speed as a plain number of bits per second, where the text view has 10G.
  EXPECT_EQ(status["interfaces"][1]["speed_bps"], 10'000'000'000ull);
  EXPECT_TRUE(status.contains("sampled_at_ns"));
}

TEST(ShellPortState, ADownPortCountsNothingUntilItComesBack) {
  // The rates' two samples are a second of the switch's clock apart.
  const ShellRun r = shell({"set interface e1/6 link down", "show interface e1/6-7 counters",
                            "set interface e1/6 link up", "show interface e1/6-7 counters"},
                           true);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<nlohmann::json> docs;
  size_t at = 0;
  while (at < r.out.size()) {
    // The closing brace in the first column ends a document. It is kept by the + 2, and the
    // newline after it is skipped by the + 3.
    size_t end = r.out.find("\n}\n", at);
    if (end == std::string::npos) break;
    docs.push_back(nlohmann::json::parse(r.out.substr(at, end + 2 - at)));
    at = end + 3;
  }
  ASSERT_EQ(docs.size(), 4u) << r.out;
  // The index k is the port's place in the range e1/6-7: 0 is e1/6 and 1 is e1/7.
  auto rate_of = [](const nlohmann::json& d, size_t k) {
    return d["interfaces"][k]["rates"]["bits_in_per_sec"].get<double>();
  };
  // Documents 1 and 3 are the counter views, 0 and 2 the link changes. In document 1 the neighbour
  // e1/7 shows that traffic was flowing, so the zero of e1/6 comes from its link being down.
  EXPECT_EQ(rate_of(docs[1], 0), 0.0);
  EXPECT_GT(rate_of(docs[1], 1), 0.0);
  EXPECT_GT(rate_of(docs[3], 0), 0.0);
}

TEST(ShellPortState, CounterViewsMarkDownPortsAndTheOnePortViewGivesItsState) {
  const ShellRun r = shell({"shutdown interface e1/5", "set interface e1/6 link down",
                            "show interface counters", "show interface e1/5-7"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string note = "Down (counting nothing): Ethernet1/5 (disabled), Ethernet1/6 (notconnect).\n";
  // The first hit belongs to the counters table. Searching again from first + 1 can only find a
  // later copy, the one under the view of e1/5-7.
  const size_t first = r.out.find(note);
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(note, first + 1), std::string::npos) << "under the one-port view too";
  EXPECT_NE(
      r.out.find("Ethernet1/5 (if_index 0x1a010005): counters last cleared never; disabled (admin down, "
                 "oper down, link connected), last change 0s ago (1 change)"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Ethernet1/7 (if_index 0x1a010007): counters last cleared never; connected (admin up, "
                       "oper up, link connected), no change since the service started"),
            std::string::npos)
      << r.out;
  // With no port down the note is left out altogether.
  const ShellRun all_up = shell({"show interface counters"});
  EXPECT_EQ(all_up.out.find("Down ("), std::string::npos);
}

TEST(ShellPortState, BadListsAndLinksOfPortChannelsAreRefused) {
  struct Case {
    const char* line;
    const char* want;
  };
  // Each line gets a run of its own, so the status of 1 can only come from that line. The wanted
  // text need only occur somewhere in the error output.
  for (const Case& c : {Case{"shutdown interface e9/1", "% no interface Ethernet9/1 on this chassis"},
                        Case{"no shutdown interface e1/7-5", "bad interface range"},
                        Case{"set interface po7 link down", "port-channel7 has no link of its own"},
                        Case{"set interface e1/1 link sideways", "expected"},
                        Case{"shutdown interface", "incomplete command"}}) {
    const ShellRun r = shell({c.line});
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_NE(r.err.find(c.want), std::string::npos) << c.line << ": " << r.err;
  }
  // "sh" stays "show".
  const ShellRun r = shell({"sh int e1/1 co | count"});
  EXPECT_EQ(r.status, 0) << r.err;
}

// One port's state, and the words every face of the shell gives it: the
// result of the change, the status view, the one-port view and the counters
// table, in text and in JSON.
struct VocabularyCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  const char* name;
  // Must not be empty, because the test takes the result of the last one by index.
  std::vector<std::string> arrange;  // the last one's result is checked too
  // The full name as the shell prints it, since it is compared with output as well as typed into
  // the views.
  std::string port;
  std::string admin, oper, link, status;
};
// GoogleTest finds this by argument lookup, so it has to stay in the namespace of the type.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const VocabularyCase& c, std::ostream* os) { *os << c.name; }

class ShellPortVocabulary : public ::testing::TestWithParam<VocabularyCase> {};

// The JSON documents of a run, one after another.
std::vector<nlohmann::json> documents(const std::string& out) {
  std::vector<nlohmann::json> docs;
  // For two empty objects, "{\n}\n{\n}\n", the first end is 1: three characters are parsed and the
  // next search starts at 4. Text after the last closing line is dropped silently, so callers
  // check the number of documents.
  for (size_t at = 0, end; (end = out.find("\n}\n", at)) != std::string::npos; at = end + 3)
    docs.push_back(nlohmann::json::parse(out.substr(at, end + 2 - at)));
  return docs;
}

// A port object of any document: named "name", its state in the words.
void expect_port_words(const nlohmann::json& o) {
  EXPECT_TRUE(o.contains("name")) << o;
  EXPECT_FALSE(o.contains("interface")) << o;
  // A key that is absent passes, so this can be used on objects that carry only part of the state.
  // The early return is also needed because reading a missing key of a const JSON object is
  // undefined.
  const auto one_of = [&o](const char* key, std::initializer_list<const char*> words) {
    if (!o.contains(key)) return;
    bool known = false;
    for (const char* w : words) known = known || o[key] == w;
    EXPECT_TRUE(known) << key << " in " << o;
  };
  one_of("admin", {"up", "down"});
  one_of("oper", {"up", "down"});
  one_of("link", {"connected", "unplugged"});
  one_of("status", {"connected", "disabled", "notconnect"});
}

TEST_P(ShellPortVocabulary, EveryFaceGivesThePortTheSameWords) {
  const VocabularyCase& c = GetParam();
  std::vector<std::string> commands = c.arrange;
  // The views follow the arranging commands in a fixed order that the document indexes further
  // down rely on. The trailing "\s" in the filter keeps Ethernet1/5 from also matching a longer
  // name such as Ethernet1/50.
  for (const std::string& view : {"show interface " + c.port + " status", "show interface " + c.port,
                                  "show interface counters | include ^" + c.port + "\\s"})
    commands.push_back(view);

  const ShellRun text = shell(commands);
  ASSERT_EQ(text.status, 0) << text.err;
  const std::string words = "admin " + c.admin + ", oper " + c.oper + ", link " + c.link;
  // The newline right after the words means a result marked "(unchanged)" does not match.
  EXPECT_NE(text.out.find(c.port + ": " + words + "\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("; " + c.status + " (" + words + ")"), std::string::npos) << text.out;
  // The name column is 18 wide in the status view and 17 in the counters table. Ethernet1/5 has 11
  // characters, so 7 and 6 blanks follow it, and neither search can be met by the other view's
  // row. Names may be at most 17 characters long, or the unsigned subtraction wraps.
  const std::string padded = c.port + std::string(18 - c.port.size(), ' ') + c.status + " ";
  EXPECT_NE(text.out.find("\n" + padded), std::string::npos) << "status view: " << text.out;
  const std::string row = c.port + std::string(17 - c.port.size(), ' ') + c.status + " ";
  EXPECT_NE(text.out.find("\n" + row), std::string::npos) << "counters table: " << text.out;

  // The same commands run again from the start, this time with every result in JSON.
  const ShellRun json = shell(commands, true);
  ASSERT_EQ(json.status, 0) << json.err;
  const std::vector<nlohmann::json> docs = documents(json.out);
  // One document per command, so docs[k] answers commands[k]; all the indexes below depend on it.
  ASSERT_EQ(docs.size(), commands.size()) << json.out;
  for (const auto& d : docs)
    for (const auto& o : d["interfaces"]) expect_port_words(o);
  // With n arranging commands, the last change is document n - 1 and the status view document n.
  // For "ShutDownAndUnplugged" n is 2, so these are documents 1 and 2.
  const nlohmann::json& change = docs[c.arrange.size() - 1]["interfaces"].back();
  const nlohmann::json& status = docs[c.arrange.size()]["interfaces"].at(0);
  for (const nlohmann::json* o : {&change, &status}) {
    EXPECT_EQ((*o)["name"], c.port);
    EXPECT_EQ((*o)["admin"], c.admin);
    EXPECT_EQ((*o)["oper"], c.oper);
    EXPECT_EQ((*o)["link"], c.link);
    EXPECT_EQ((*o)["status"], c.status);
  }
  // The one-port view and the counters table give the port by its name.
  for (size_t k : {c.arrange.size() + 1, c.arrange.size() + 2}) {
    const nlohmann::json& rows = docs[k]["interfaces"];
    // A single row in the counters document shows that the include filter picks rows in JSON
    // output too.
    ASSERT_EQ(rows.size(), 1u) << docs[k];
    EXPECT_EQ(rows[0]["name"], c.port);
  }
}

// Shutdown outranks a pulled cable: with both, the status is "disabled", and "notconnect" is left
// for a port that is enabled but has no link. The last two cases check that undoing either change
// leads back to the words of an untouched port.
INSTANTIATE_TEST_SUITE_P(
    States, ShellPortVocabulary,
    ::testing::Values(
        VocabularyCase{
            "ShutDown", {"shutdown interface e1/5"}, "Ethernet1/5", "down", "down", "connected", "disabled"},
        VocabularyCase{"Unplugged",
                       {"set interface e1/6 link down"},
                       "Ethernet1/6",
                       "up",
                       "down",
                       "unplugged",
                       "notconnect"},
        VocabularyCase{"ShutDownAndUnplugged",
                       {"set interface e1/8 link down", "shutdown interface e1/8"},
                       "Ethernet1/8",
                       "down",
                       "down",
                       "unplugged",
                       "disabled"},
        VocabularyCase{"EnabledAgain",
                       {"shutdown interface e1/7", "no shutdown interface e1/7"},
                       "Ethernet1/7",
                       "up",
                       "up",
                       "connected",
                       "connected"},
        VocabularyCase{"PluggedInAgain",
                       {"set interface e1/9 link down", "set interface e1/9 link up"},
                       "Ethernet1/9",
                       "up",
                       "up",
                       "connected",
                       "connected"}),
    [](const ::testing::TestParamInfo<VocabularyCase>& info) { return info.param.name; });

}  // namespace
