/*
 * Turns the collected medians into the Markdown report and into plain records for other code.
 * rows() is the one list of comparisons; it names benchmarks by string, and print_table() and
 * operation_results() look those names up in results() when called, so both belong after the
 * benchmarks have run. A missing median travels as nullopt through the sums and ratios and comes
 * out as a dash, a skip mark or an unmeasured goal. print_flatness() adds the cost per interface
 * as the count grows.
 */
#include "table.h"

#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "results.h"
#include "suite.h"

namespace tallix::bench {

namespace {

// A floor may be several measured benchmarks, each taken a number of times
// (a walk of 4,094 requests is 4,094 raw round trips).
struct Term {
  std::string name;
  double times = 1;
};

// One line of the table. The strings ours, peer and the names in floor are registered benchmark
// names and must match them exactly; the labels are only shown. An empty floor or peer leaves its
// measurement columns blank.
struct Row {
  std::string label;
  std::string ours;
  std::string floor_label;
  std::vector<Term> floor;
  double floor_goal = 0;  // ours/floor at most this; 0: no goal
  std::string peer_label;
  std::string peer;
  double peer_goal = 0;  // ours/peer at most this; 0: no goal
};

// One missing term makes the whole sum missing, since a floor short of a part would make the ratio
// look worse than it is. No terms at all also gives nullopt, not 0.
std::optional<double> sum(const std::vector<Term>& terms) {
  if (terms.empty()) return std::nullopt;
  double total = 0;
  for (const Term& t : terms) {
    auto m = results().median_ns(t.name);
    if (!m) return std::nullopt;
    total += *m * t.times;
  }
  return total;
}

std::string time_text(std::optional<double> ns) {
  if (!ns) return "-";
  char buf[32];
  const double us = *ns / 1e3;
  if (us >= 1000)
    std::snprintf(buf, sizeof buf, "%.0f us", us);
  else if (us >= 10)
    std::snprintf(buf, sizeof buf, "%.1f us", us);
  else
    std::snprintf(buf, sizeof buf, "%.2f us", us);
  return buf;
}

std::string ratio_text(std::optional<double> a, std::optional<double> b) {
  if (!a || !b || *b <= 0) return "-";
  char buf[32];
  const double r = *a / *b;
  // Small ratios get a third decimal so that they can be told apart near a goal such as 0.03: 30
  // over 1000 prints 0.030x, 1500 over 1000 prints 1.50x.
  std::snprintf(buf, sizeof buf, r < 0.1 ? "%.3fx" : "%.2fx", r);
  return buf;
}

// Empty when there is no goal. The verdict uses the unrounded ratio, so 1.104 is shown elsewhere
// as 1.10x and still misses a goal of 1.1.
std::string goal_text(double goal, std::optional<double> a, std::optional<double> b, const char* what) {
  if (goal <= 0) return "";
  char buf[64];
  std::snprintf(buf, sizeof buf, "ours/%s <= %gx", what, goal);
  std::string text = buf;
  if (a && b && *b > 0)
    text += (*a / *b <= goal) ? ": met" : ": MISSED";
  else
    text += ": not measured";
  return text;
}

// The format must hold exactly one %zu, and the result is cut at 127 characters. Labels with two
// sizes are joined from two calls.
std::string fmt(const char* f, size_t n) {
  char buf[128];
  std::snprintf(buf, sizeof buf, f, n);
  return buf;
}

// Builds the rows afresh on each call, in the order they are printed. The initializers follow the
// order of Row's fields: label, ours, floor label, floor, floor goal, peer label, peer, peer goal.
std::vector<Row> rows() {
  std::vector<Row> r;
  for (size_t n : kIntfCounts) {
    // The floor names are made from the same size functions and name builders that suite.h offers
    // for the registrations, so a changed message length alters the looked-up name too.
    const size_t req = counter_request_len(n), rep = counter_reply_len(n), list = counter_list_len(n);
    const std::string copies = fmt("2 memcpy of %zu B + 3 malloc/free", rep);
    r.push_back({fmt("intf get %zu, in-process", n),
                 "ours/intf_get/inproc/" + std::to_string(n),
                 copies,
                 {{copies_name(req, rep, list)}},
                 2.0,
                 "",
                 "",
                 0});
    r.push_back({fmt("  receivers only %zu, in-process", n),
                 "ours/receivers/inproc/" + std::to_string(n),
                 copies,
                 {{copies_name(req, rep, list)}},
                 2.0,
                 "",
                 "",
                 0});
  }
  for (size_t n : kIntfCounts) {
    const size_t req = counter_request_len(n), rep = counter_reply_len(n);
    // Only 1 and 200 interfaces have a floor goal over the socket; 0 elsewhere makes goal_text()
    // return nothing.
    const double goal = n == 1 ? 1.1 : n == 200 ? 1.0 : 0;
    const std::string rtt = fmt("raw rtt %zu B", req) + fmt(" / %zu B", rep);
    Row row{fmt("intf get %zu, socket", n),
            "ours/intf_get/socket/" + std::to_string(n),
            rtt,
            {{rtt_name(req, rep)}},
            goal,
            "",
            "",
            0};
    // 1,000 interfaces give two rows with the same measurement and floor, one for each peer. The
    // netlink row is pushed here, then the row is changed in place and the push after the block
    // adds the database version.
    if (n == 1000) {
      row.peer_label = "netlink RTM_GETSTATS 1000";
      row.peer = "peer/netlink_getstats/1000";
      row.peer_goal = 0.4;
      r.push_back(row);
      row.label = "intf get 1000, socket (vs database)";
      row.peer_label = "pipelined HGETALL 1000";
      row.peer = "peer/redis_hgetall/1000";
      row.peer_goal = 0.03;
    }
    r.push_back(row);
  }
  {
    // The same get with the reply in frames rather than the shared region.
    const size_t req = counter_request_len(1000), rep = counter_reply_len(1000);
    r.push_back({"intf get 1000, socket in frames",
                 "ours/intf_get/socket_frames/1000",
                 fmt("raw rtt %zu B", req) + fmt(" / %zu B", rep),
                 {{rtt_name(req, rep)}},
                 0,
                 "",
                 "",
                 0});
  }
  const size_t req200 = counter_request_len(200), rate200 = set_rate_request_len(200);
  // In this row and the three after it the byte counts in the floor labels are literal text, while
  // the benchmark names come from the wire constants. A change in message size therefore has to be
  // carried into the labels by hand.
  r.push_back({"clear 200, in-process",
               "ours/clear/inproc/200",
               "1 memcpy of 601 B + 2 malloc/free",
               {{copies_name(req200, kClearReplyBytes, 0)}},
               0,
               "",
               "",
               0});
  r.push_back({"set rate 200, in-process",
               "ours/set_rate/inproc/200",
               "1 memcpy of 16 B + 2 malloc/free",
               {{copies_name(rate200, kSetRateReplyBytes, 0)}},
               0,
               "",
               "",
               0});
  r.push_back({"clear 200, socket",
               "ours/clear/socket/200",
               "raw rtt 6413 B / 601 B",
               {{rtt_name(req200, kClearReplyBytes)}},
               0,
               "",
               "",
               0});
  r.push_back({"set rate 200, socket",
               "ours/set_rate/socket/200",
               "raw rtt 6420 B / 16 B",
               {{rtt_name(rate200, kSetRateReplyBytes)}},
               0,
               "",
               "",
               0});

  // 4094 VLANs in batches of 200 make 20 full requests and one of 94, the 21 requests the labels
  // speak of.
  const size_t full = kVlanCount / kVlanBatch, rest = kVlanCount % kVlanBatch;
  // The bulk floor is 20 times the round trip for 200 records plus one for 94. Both sizes must
  // have been measured, or sum() gives no floor at all.
  const std::vector<Term> bulk_rtt{
      {rtt_name(counter_request_len(kVlanBatch), counter_reply_len(kVlanBatch)), static_cast<double>(full)},
      {rtt_name(counter_request_len(rest), counter_reply_len(rest)), 1}};
  // The walk asks for one VLAN at a time, so its floor is a single small round trip times 4094.
  const std::vector<Term> walk_rtt{
      {rtt_name(counter_request_len(1), counter_reply_len(1)), static_cast<double>(kVlanCount)}};
  // The in-process VLAN rows have neither floor nor peer: the table shows only their time, and
  // operation_results() leaves them out.
  r.push_back(
      {"show vlan 4094 bulk (21 req), in-process", "ours/vlan_bulk/inproc/4094", "", {}, 0, "", "", 0});
  r.push_back(
      {"show vlan 4094 walk (4094 req), in-process", "ours/vlan_walk/inproc/4094", "", {}, 0, "", "", 0});
  r.push_back({"show vlan 4094 bulk (21 req), socket", "ours/vlan_bulk/socket/4094",
               "21 raw rtts, same sizes", bulk_rtt, 0, "", "", 0});
  r.push_back({"show vlan 4094 walk (4094 req), socket", "ours/vlan_walk/socket/4094",
               "4094 raw rtts 45 B / 601 B", walk_rtt, 0, "", "", 0});
  r.push_back({"TLV message built to full",
               "ours/tlv_full",
               "memset 512 KiB + memcpy of its bytes",
               {{"floor/tlv_full"}},
               1.5,
               "",
               "",
               0});
  r.push_back(
      {"tallix_init_tlv_msg", "ours/tlv_init", "memset 512 KiB", {{"floor/memset_512k"}}, 0, "", "", 0});
  return r;
}

}  // namespace

std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    // The first such line is enough, since each core repeats it. Processors whose cpuinfo has no
    // such line end up as unknown CPU.
    if (line.rfind("model name", 0) == 0) {
      auto colon = line.find(':');
      // Skips the colon and the space after it.
      if (colon != std::string::npos) return line.substr(colon + 2);
    }
  }
  return "unknown CPU";
}

namespace {

// Per-interface cost at 200, 1,000 and 10,000 interfaces, ours and the
// floor's: the floor's own cost per byte grows once the copies outgrow the
// caches, so the growth of ours is also shown over the floor's growth.
void print_flatness(std::FILE* out, const char* transport, bool socket) {
  // Prints one line for a transport. The transport text is also part of the benchmark name, so it
  // has to be inproc or socket, in step with the flag that picks the kind of floor.
  auto per = [](std::optional<double> t, double n) -> std::optional<double> {
    if (!t) return std::nullopt;
    return *t / n;
  };
  // The socket is held against the raw round trip, the in-process path against the copies, each
  // with the message sizes for n interfaces.
  auto floor_of = [socket](size_t n) {
    return socket ? rtt_name(counter_request_len(n), counter_reply_len(n))
                  : copies_name(counter_request_len(n), counter_reply_len(n), counter_list_len(n));
  };
  const std::string base = std::string("ours/intf_get/") + transport + "/";
  auto o200 = per(results().median_ns(base + "200"), 200);
  auto o1000 = per(results().median_ns(base + "1000"), 1000);
  auto o10000 = per(results().median_ns(base + "10000"), 10000);
  auto f200 = per(results().median_ns(floor_of(200)), 200);
  auto f10000 = per(results().median_ns(floor_of(10000)), 10000);
  auto ns_text = [](std::optional<double> v) {
    if (!v) return std::string("-");
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f ns", *v);
    return std::string(buf);
  };
  // Each growth needs both of its ends, and the relative one needs both growths. With ours going
  // from 50 to 70 ns per interface the growth is 1.4; with the floor going from 40 to 50 it is
  // 1.25, and the relative growth is 1.12.
  std::optional<double> growth, floor_growth, relative;
  if (o200 && o10000) growth = *o10000 / *o200;
  if (f200 && f10000) floor_growth = *f10000 / *f200;
  if (growth && floor_growth) relative = *growth / *floor_growth;
  // Two verdicts against the same limit. A growth of 1.4 with a relative growth of 1.12 reads: at
  // most 1.2x: missed; over the floor's growth: met.
  std::string goal = "at most 1.2x";
  if (growth) {
    goal += (*growth <= 1.2) ? ": met" : ": missed";
    if (relative)
      goal += (*relative <= 1.2) ? "; over the floor's growth: met" : "; over the floor's growth: MISSED";
  } else {
    goal += ": not measured";
  }
  std::fprintf(out, "| %s | %s | %s | %s | %s | %s | %s | %s |\n", transport, ns_text(o200).c_str(),
               ns_text(o1000).c_str(), ns_text(o10000).c_str(), ratio_text(o10000, o200).c_str(),
               ratio_text(f10000, f200).c_str(), relative ? ratio_text(growth, floor_growth).c_str() : "-",
               goal.c_str());
}

}  // namespace

// Gives up to two records per row, one against the floor (flag false) and one against the peer
// (flag true). Times that were not measured stay nullopt in the record, so the caller has to check
// them.
std::vector<OperationResult> operation_results() {
  std::vector<OperationResult> out;
  for (const Row& row : rows()) {
    const auto ours = results().median_ns(row.ours);
    if (!row.floor.empty())
      out.push_back({row.label, row.floor_label, false, ours, sum(row.floor), row.floor_goal});
    if (!row.peer.empty())
      out.push_back({row.label, row.peer_label, true, ours, results().median_ns(row.peer), row.peer_goal});
  }
  return out;
}

void print_table(std::FILE* out) {
  std::fprintf(out, "\nMachine: %ld cores online, %s\n\n", sysconf(_SC_NPROCESSORS_ONLN),
               cpu_model().c_str());
  std::fprintf(out,
               "| Operation | Ours (median) | Floor | Floor (median) | Ours/floor | Peer | Peer (median) | "
               "Ours/peer | Goal |\n");
  std::fprintf(out, "|---|---:|---|---:|---:|---|---:|---:|---|\n");
  for (const Row& row : rows()) {
    auto ours = results().median_ns(row.ours);
    auto floor = sum(row.floor);
    std::optional<double> peer;
    // Stays nullopt for a row without a peer; the printing below tests row.peer to tell that blank
    // from a peer that was not measured.
    if (!row.peer.empty()) peer = results().median_ns(row.peer);
    std::string goal = goal_text(row.floor_goal, ours, floor, "floor");
    std::string peer_goal = goal_text(row.peer_goal, ours, peer, "peer");
    // The separator goes in only when there is a floor goal before it, so a row with just a peer
    // goal does not start with a semicolon.
    if (!peer_goal.empty()) goal += (goal.empty() ? "" : "; ") + peer_goal;
    std::string ours_text = time_text(ours);
    // Tells a benchmark that gave a reason for not running from one with no result at all, for
    // example because it was filtered out; the reason itself is printed in the notes.
    if (!ours) ours_text = results().skip_reason(row.ours) ? "skipped" : "-";
    std::string peer_text = row.peer.empty() ? "" : time_text(peer);
    if (!row.peer.empty() && !peer) peer_text = results().skip_reason(row.peer) ? "skipped" : "-";
    std::fprintf(out, "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", row.label.c_str(),
                 ours_text.c_str(), row.floor_label.c_str(),
                 row.floor.empty() ? "" : time_text(floor).c_str(),
                 row.floor.empty() ? "" : ratio_text(ours, floor).c_str(), row.peer_label.c_str(),
                 peer_text.c_str(), row.peer.empty() ? "" : ratio_text(ours, peer).c_str(), goal.c_str());
  }
  std::fprintf(out,
               "\nCost per interface of an interface get (flat means nothing in the path is quadratic):\n\n");
  std::fprintf(
      out,
      "| Transport | per interface at 200 | at 1000 | at 10000 | 10000 vs 200 | floor: 10000 vs 200 | "
      "growth over the floor's | Goal |\n");
  std::fprintf(out, "|---|---:|---:|---:|---:|---:|---:|---|\n");
  print_flatness(out, "inproc", false);
  print_flatness(out, "socket", true);

  // The heading appears only if a note or a skip follows it.
  if (!notes().empty() || !results().skipped().empty()) std::fprintf(out, "\nNotes:\n");
  for (const auto& n : notes()) std::fprintf(out, "- %s\n", n.c_str());
  std::string last;
  for (const auto& [name, why] : results().skipped()) {
    // Only neighbours are compared, and the map goes by name, so a run of benchmarks with one
    // cause is listed under its first name. The same cause appears again if a different one came
    // in between.
    if (why == last) continue;  // one line per cause is enough
    last = why;
    std::fprintf(out, "- skipped %s: %s\n", name.c_str(), why.c_str());
  }
}

}  // namespace tallix::bench
