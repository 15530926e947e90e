// What is sent of the link changes as the master goes away and comes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link_ledger.h"
#include "link_notifications.h"

namespace tallix::snmp {
namespace {

// Two ports (ifIndex 1 and 2) with their oper state and change counts;
// `known` false: no port manager answers.
Sample ports(bool up1, uint64_t changes1, bool up2, uint64_t changes2, bool known = true) {
  Sample s;
  for (auto [index, up, changes] :
       {std::tuple{0x1A010001u, up1, changes1}, std::tuple{0x1A010002u, up2, changes2}}) {
    PortSample p;
    p.if_index = index;
    p.state_known = known;
    p.oper_up = up;
    p.oper_changes = changes;
    s.ports.push_back(p);
  }
  return s;
}

// Gives direction and ifIndex in the order received, so comparing this text also checks the order
// of sending.
std::string text(const std::vector<LinkNotification>& ns) {
  std::string out;
  for (const auto& n : ns) out += std::string(n.up ? "up " : "down ") + std::to_string(n.if_mib_index) + "; ";
  return out;
}

// `sent` is the exact text expected from the ledger at this step; an empty string says that
// nothing may go out.
struct Step {
  Sample sample;
  MasterState master;
  const char* sent;
};

// Each step's sample follows the one before, as the poll hands them over.
std::string run(const std::vector<Step>& steps, LinkLedger* ledger) {
  std::string out;
  const Sample* previous = nullptr;
  for (const Step& s : steps) {
    std::vector<LinkNotification> fresh;
    // The first step has nothing to compare with, so the ledger sees its sample with no fresh
    // changes.
    if (previous != nullptr) fresh = link_notifications(*previous, s.sample);
    const std::string sent = text(ledger->to_send(fresh, &s.sample, s.master));
    // A mismatch does not stop the run: later steps still feed the same ledger. Steps are counted
    // from 0.
    EXPECT_EQ(sent, s.sent) << "step " << (&s - steps.data());
    previous = &s.sample;
  }
  return out;
}

constexpr MasterState kAway = MasterState::kAway;
// Held changes are due at a kBack step; under kHere the cases expect just that step's own changes.
constexpr MasterState kBack = MasterState::kJustRegistered;
constexpr MasterState kHere = MasterState::kRegistered;

// In the flap case port 1 stays up while its count goes from 0 to 2, which gives a fresh down and
// up; these come first, then port 2's down from the step spent away. In the down-and-up case port
// 1 is up at the registration, as it was before the absence, so nothing is sent although both
// changes were seen.
TEST(LinkLedger, ChangesWhileTheMasterIsAwayAreSentOnceItIsBack) {
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"registered all along: each change as it comes",
       {{ports(true, 0, true, 0), kBack, ""},
        {ports(false, 1, true, 0), kHere, "down 1; "},
        {ports(false, 1, true, 0), kHere, ""}}},
      {"a change while away, sent at the registration",
       {{ports(true, 0, true, 0), kBack, ""},
        {ports(false, 1, true, 0), kAway, ""},
        {ports(false, 1, true, 0), kAway, ""},
        {ports(false, 1, true, 0), kBack, "down 1; "},
        {ports(false, 1, true, 0), kHere, ""}}},
      {"a change before the first registration",
       {{ports(true, 0, true, 0), kAway, ""},
        {ports(true, 0, false, 1), kAway, ""},
        {ports(true, 0, false, 1), kBack, "down 2; "}}},
      {"down and up again while away: nothing to tell",
       {{ports(true, 0, true, 0), kHere, ""},
        {ports(false, 1, true, 0), kAway, ""},
        {ports(true, 2, true, 0), kAway, ""},
        {ports(true, 2, true, 0), kBack, ""}}},
      {"a change in the sample taken at the registration: told once",
       {{ports(true, 0, true, 0), kHere, ""},
        {ports(true, 0, true, 0), kAway, ""},
        {ports(false, 1, true, 0), kBack, "down 1; "},
        {ports(false, 1, true, 0), kHere, ""}}},
      {"a flap at the registration and a change while away",
       {{ports(true, 0, true, 0), kHere, ""},
        {ports(true, 0, false, 1), kAway, ""},
        {ports(true, 2, false, 1), kBack, "down 1; up 1; down 2; "}}},
      {"no port manager: nothing is ever told",
       {{ports(true, 0, true, 0, false), kAway, ""}, {ports(true, 0, true, 0, false), kBack, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new ledger per case, since held changes carry over from step to step.
    LinkLedger ledger;
    run(c.steps, &ledger);
  }
}

TEST(LinkLedger, CountsWhatWasHeldAndCaughtUp) {
  LinkLedger ledger;
  const Sample a = ports(true, 0, true, 0), b = ports(false, 1, false, 1);
  (void)ledger.to_send({}, &a, kHere);
  (void)ledger.to_send(link_notifications(a, b), &b, kAway);
  EXPECT_EQ(ledger.held(), 2u);
  // No fresh changes are passed, so both notifications come from what the ledger held.
  const auto sent = ledger.to_send({}, &b, kBack);
  EXPECT_EQ(text(sent), "down 1; down 2; ");
  EXPECT_EQ(ledger.caught_up(), 2u);
  EXPECT_EQ(ledger.held(), 0u);
  // `port` carries the chassis if_index, while the text above shows the dense ifIndex 1.
  EXPECT_EQ(sent[0].port, 0x1A010001u);
}

}  // namespace
}  // namespace tallix::snmp
