// Port descriptions at the prompt, on the embedded switch: set, shown by
// the views and every JSON object of a port, removed, and refused with the
// reason when they are not at most 64 printable ASCII characters.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "shell_runner.h"

using tallix::test::run_shell;
using tallix::test::ShellRun;

namespace {

// Puts each command behind its own -c in a single run, so later commands see what earlier ones
// set: {"a", "b"} becomes --manual-clock -c a -c b. The vector is taken by value because its
// strings are moved out.
ShellRun shell(std::vector<std::string> commands) {
  std::vector<std::string> args = {"--manual-clock"};
  for (auto& c : commands) {
    args.push_back("-c");
    args.push_back(std::move(c));
  }
  return run_shell(args);
}

TEST(ShellPortDescription, IsTheRestOfTheLineAndShowsInTheViewsAndJson) {
  // Blanks inside kept, at the ends left out; '|' and "interface e1/1" are text.
  const ShellRun r =
      shell({"interface e1/5 description  to spine1 | interface e1/1 ", "int e1/6-7 desc uplinks",
             "no interface e1/7 description", "show interface e1/4-7 status", "show interface e1/5",
             "show interface e1/5-6 status | json", "shutdown interface e1/6 | json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The confirmations come before the table, whose header holds the first "Port " with a capital.
  // A description containing "Port " would end this cut too early.
  EXPECT_EQ(r.out.substr(0, r.out.find("Port ")),
            "Ethernet1/5: description \"to spine1 | interface e1/1\"\n"
            "Ethernet1/6: description \"uplinks\"\n"
            "Ethernet1/7: description \"uplinks\"\n"
            "Ethernet1/7: description removed\n");
  const std::string table = r.out.substr(r.out.find("Port "));
  // A port without a description has its line end right after the last change, whether it never
  // had one (e1/4) or lost it (e1/7).
  EXPECT_EQ(table.substr(0, table.find("4 ports")),
            "Port              Status       Speed  Type          Last change   Description\n"
            "Ethernet1/4       connected      10G  ethernet      never\n"
            "Ethernet1/5       connected      10G  ethernet      never         to spine1 | interface e1/1\n"
            "Ethernet1/6       connected      10G  ethernet      never         uplinks\n"
            "Ethernet1/7       connected      10G  ethernet      never\n");
  EXPECT_NE(r.out.find("no change since the service started; description \"to spine1 | interface e1/1\"\n"),
            std::string::npos)
      << r.out;
  // Two JSON documents: the states and the change's result.
  std::vector<nlohmann::json> docs;
  // A document opens with "{" and closes with "}" at the start of a line; nested braces are
  // indented and don't match. With at 10 and end 20, the 11 characters from 11 to 21 are parsed,
  // the closing brace included.
  for (size_t at = r.out.find("\n{"); at != std::string::npos; at = r.out.find("\n{", at + 1)) {
    const size_t end = r.out.find("\n}", at);
    docs.push_back(nlohmann::json::parse(r.out.substr(at + 1, end + 1 - at)));
  }
  ASSERT_EQ(docs.size(), 2u) << r.out;
  EXPECT_EQ(docs[0]["interfaces"][0]["description"], "to spine1 | interface e1/1");
  EXPECT_EQ(docs[0]["interfaces"][1]["description"], "uplinks");
  // The shutdown never mentions a description, yet its result carries the port's.
  EXPECT_EQ(docs[1]["interfaces"][0]["description"], "uplinks");
}

TEST(ShellPortDescription, WhatIsNoDescriptionIsRefusedAndChangesNothing) {
  // Characters are counted from 1, so the tab after "tab" is number 4. The two-byte last letter of
  // the fourth text is reported by its first byte.
  struct Case {
    std::string text;
    std::string why;
  } cases[] = {
      {std::string(65, 'x'), "a description is 65 characters long; at most 64"},
      {"tab\there", "a description has a control character (0x09) at character 4"},
      {"bell\x07", "a description has a control character (0x07) at character 5"},
      {"caf\xc3\xa9", "a description has a byte that is not ASCII (0xc3) at character 4"},
  };
  for (const Case& c : cases) {
    // The last command still runs after the refusal and shows the old text, while the status of
    // the whole run stays 1.
    const ShellRun r = shell({"interface e1/5 description kept", "interface e1/5 description " + c.text,
                              "show interface e1/5 status | json"});
    EXPECT_EQ(r.status, 1) << c.text;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"description\": \"kept\""), std::string::npos) << r.out;
  }
  // 64 characters are a description; nothing after the word is not.
  const ShellRun longest = shell({"interface e1/5 description " + std::string(64, '~')});
  // The tilde (0x7e) is the last printable ASCII character, so this text is at both limits at
  // once.
  EXPECT_EQ(longest.status, 0) << longest.err;
  const ShellRun none = shell({"interface e1/5 description"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("incomplete command"), std::string::npos) << none.err;
}

}  // namespace
