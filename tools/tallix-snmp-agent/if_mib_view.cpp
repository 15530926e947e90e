/*
 * Turns one sample of the switch's ports into a list of IF-MIB objects and works out the time
 * marks that go into it. MarkTracker::observe compares a sample with the one before and yields the
 * marks; the IfMibView constructor runs two column tables over the ports with those marks; find
 * and next_after then binary search the result. Nothing sorts the entries afterwards, so the order
 * in which they are appended is what the searches rely on. Samples go to observe in the order they
 * were taken, because it keeps the last one as its base.
 */
#include "if_mib_view.h"

#include <algorithm>

namespace tallix::snmp {

// A const at namespace scope would be local to this unit; the extern declarations in the header
// are what let the agent's registration code use these three.
const Oid kInterfacesOid = {1, 3, 6, 1, 2, 1, 2};
const Oid kIfXTableOid = {1, 3, 6, 1, 2, 1, 31, 1, 1};
const Oid kIfTableLastChangeOid = {1, 3, 6, 1, 2, 1, 31, 1, 5};

std::string oid_text(const Oid& oid) {
  std::string s;
  for (uint32_t sub : oid) {
    if (!s.empty()) s += '.';
    s += std::to_string(sub);
  }
  return s;
}

namespace {

constexpr uint32_t kIfTypeOther = 1;
constexpr uint32_t kIfTypeEthernetCsmacd = 6;
constexpr uint32_t kIfTypeIeee8023adLag = 161;
constexpr uint32_t kStatusUp = 1;
constexpr uint32_t kStatusDown = 2;

uint32_t status(bool up) { return up ? kStatusUp : kStatusDown; }

// Maps the service's own type code to an IANA ifType number: 0x1A becomes 6, 0x22 becomes 161, and
// an unlisted code is reported as other(1) instead of dropping the port.
uint32_t if_type(uint8_t type_code) {
  switch (type_code) {
    case 0x1A: return kIfTypeEthernetCsmacd;
    case 0x22: return kIfTypeIeee8023adLag;
    default: return kIfTypeOther;
  }
}

uint64_t col(const PortSample& p, int column) { return p.counters[static_cast<size_t>(column)]; }

using Cell = MibValue (*)(const PortSample&, const IfMibMarks&, uint32_t if_mib_index);

// One column of a table: the number becomes the OID's last sub-identifier but one, and the cell
// function makes a port's value. Cells are plain function pointers, so their lambdas cannot
// capture; what they need comes in as arguments.
struct Column {
  uint32_t number;
  Cell cell;
};

// ifTable (1.3.6.1.2.1.2.2.1.N) columns served, in column order.
const Column kIfTableColumns[] = {
    {1, [](const PortSample&, const IfMibMarks&, uint32_t i) { return MibValue::integer(i); }},
    {2, [](const PortSample& p, const IfMibMarks&, uint32_t) { return MibValue::text(p.name); }},
    {3, [](const PortSample& p, const IfMibMarks&, uint32_t) { return MibValue::integer(if_type(p.type)); }},
    // ifSpeed in bit/s saturates; ifHighSpeed carries faster ports.
    {5, [](const PortSample& p, const IfMibMarks&, uint32_t) { return MibValue::gauge32(p.speed_bps); }},
    {7,
     [](const PortSample& p, const IfMibMarks&, uint32_t) { return MibValue::integer(status(p.admin_up)); }},
    {8,
     [](const PortSample& p, const IfMibMarks&, uint32_t) { return MibValue::integer(status(p.oper_up)); }},
    {9, [](const PortSample& p, const IfMibMarks& m,
           uint32_t) { return MibValue::ticks(last_change_ticks(p, m)); }},
    {10, [](const PortSample& p, const IfMibMarks&,
            uint32_t) { return MibValue::counter32(col(p, TALLIX_IFMIB_IN_OCTETS)); }},
    {11, [](const PortSample& p, const IfMibMarks&,
            uint32_t) { return MibValue::counter32(col(p, TALLIX_IFMIB_IN_UCAST_PKTS)); }},
    {16, [](const PortSample& p, const IfMibMarks&,
            uint32_t) { return MibValue::counter32(col(p, TALLIX_IFMIB_OUT_OCTETS)); }},
    {17, [](const PortSample& p, const IfMibMarks&,
            uint32_t) { return MibValue::counter32(col(p, TALLIX_IFMIB_OUT_UCAST_PKTS)); }},
};

// ifXTable (1.3.6.1.2.1.31.1.1.1.N) columns served, in column order.
const Column kIfXTableColumns[] = {
    {1, [](const PortSample& p, const IfMibMarks&, uint32_t) { return MibValue::text(p.name); }},
    {2, [](const PortSample& p, const IfMibMarks&,
           uint32_t) { return MibValue::counter32(col(p, TALLIX_IFMIB_IN_MCAST_PKTS)); }},
    {4, [](const PortSample& p, const IfMibMarks&,
           uint32_t) { return MibValue::counter32(col(p, TALLIX_IFMIB_OUT_MCAST_PKTS)); }},
    {6, [](const PortSample& p, const IfMibMarks&,
           uint32_t) { return MibValue::counter64(col(p, TALLIX_IFMIB_IN_OCTETS)); }},
    {7, [](const PortSample& p, const IfMibMarks&,
           uint32_t) { return MibValue::counter64(col(p, TALLIX_IFMIB_IN_UCAST_PKTS)); }},
    {8, [](const PortSample& p, const IfMibMarks&,
           uint32_t) { return MibValue::counter64(col(p, TALLIX_IFMIB_IN_MCAST_PKTS)); }},
    {10, [](const PortSample& p, const IfMibMarks&,
            uint32_t) { return MibValue::counter64(col(p, TALLIX_IFMIB_OUT_OCTETS)); }},
    {11, [](const PortSample& p, const IfMibMarks&,
            uint32_t) { return MibValue::counter64(col(p, TALLIX_IFMIB_OUT_UCAST_PKTS)); }},
    {12, [](const PortSample& p, const IfMibMarks&,
            uint32_t) { return MibValue::counter64(col(p, TALLIX_IFMIB_OUT_MCAST_PKTS)); }},
    {15, [](const PortSample& p, const IfMibMarks&,
            uint32_t) { return MibValue::gauge32(p.speed_bps / 1000000); }},
    // ifAlias: the port's description, read only (a set is refused as not writable).
    {18, [](const PortSample& p, const IfMibMarks&, uint32_t) { return MibValue::text(p.description); }},
    {19, [](const PortSample&, const IfMibMarks& m,
            uint32_t) { return MibValue::ticks(m.counter_discontinuity); }},
};

template <size_t N>
void add_table(std::vector<MibEntry>* out, const Oid& entry_oid, const Column (&columns)[N],
               const Sample& sample, const IfMibMarks& marks) {
  // Columns outside, ports inside: an instance OID ends in column, then index, so this yields
  // ascending OIDs as long as the column table ascends too. With two ports, ifTable column 5 gives
  // 5.1 and 5.2 before 7.1. The index is the port's position in the sample counted from 1, not its
  // if_index.
  for (const Column& c : columns) {
    uint32_t if_mib_index = 0;
    for (const PortSample& p : sample.ports) {
      ++if_mib_index;
      Oid oid = entry_oid;
      oid.push_back(c.number);
      oid.push_back(if_mib_index);
      out->push_back(MibEntry{std::move(oid), c.cell(p, marks, if_mib_index)});
    }
  }
}

bool oid_less(const MibEntry& e, const Oid& oid) { return e.oid < oid; }

}  // namespace

uint32_t last_change_ticks(const PortSample& port, const IfMibMarks& marks) {
  // Without a known state or any recorded change there is no moment to convert.
  if (!port.state_known || port.oper_changes == 0) return 0;  // in this state since the service started
  // The port's time counts from the service's start, so both are added in 1/100 s. With
  // service_start -500, a change 12 s into the run gives 1200 - 500 = 700; one at 3 s gives -200,
  // before sysUpTime began, and is reported as 0.
  const int64_t at = marks.service_start + static_cast<int64_t>(port.last_change_ns / 10'000'000);
  return at <= 0 ? 0 : at >= 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(at);
}

IfMibView::IfMibView(const Sample& sample, const IfMibMarks& marks) {
  // Two scalars plus one entry per port and column: with 11 and 12 columns, 24 ports make 2 + 24 *
  // 23 = 554 entries.
  entries_.reserve(2 + sample.ports.size() * (std::size(kIfTableColumns) + std::size(kIfXTableColumns)));
  Oid if_number = kInterfacesOid;
  if_number.insert(if_number.end(), {1, 0});
  entries_.push_back(MibEntry{if_number, MibValue::integer(sample.ports.size())});
  Oid if_entry = kInterfacesOid;
  if_entry.insert(if_entry.end(), {2, 1});
  add_table(&entries_, if_entry, kIfTableColumns, sample, marks);
  Oid ifx_entry = kIfXTableOid;
  ifx_entry.push_back(1);
  add_table(&entries_, ifx_entry, kIfXTableColumns, sample, marks);
  Oid last_change = kIfTableLastChangeOid;
  last_change.push_back(0);
  entries_.push_back(MibEntry{last_change, MibValue::ticks(marks.table_last_change)});
}

const MibEntry* IfMibView::find(const Oid& oid) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), oid, oid_less);
  // lower_bound stops at the first entry not below the OID, which may be a later one, hence the
  // equality test.
  return it != entries_.end() && it->oid == oid ? &*it : nullptr;
}

const MibEntry* IfMibView::next_after(const Oid& oid) const {
  // Strictly greater, so asking with an instance's own OID moves on to the next one. The OID need
  // not exist: the bare interfaces root finds ifNumber.0. The result may lie in another subtree;
  // the request handler checks that.
  auto it = std::upper_bound(entries_.begin(), entries_.end(), oid,
                             [](const Oid& o, const MibEntry& e) { return o < e.oid; });
  return it != entries_.end() ? &*it : nullptr;
}

namespace {

// Compares position by position, and a differing port count is unequal. A changed speed counts as
// a table change; a changed description or link state does not.
bool same_ports(const Sample& a, const Sample& b) {
  return std::equal(a.ports.begin(), a.ports.end(), b.ports.begin(), b.ports.end(),
                    [](const PortSample& x, const PortSample& y) {
                      return x.if_index == y.if_index && x.name == y.name && x.type == y.type &&
                             x.speed_bps == y.speed_bps;
                    });
}

// A counter of the SNMP view never goes down while the service runs.
bool counter_went_down(const Sample& before, const Sample& after) {
  // Walks both port lists in step, which needs them in ascending if_index order. Ports present in
  // just one sample are skipped, so adding or removing a port does not look like a restart.
  auto b = before.ports.begin();
  for (const PortSample& p : after.ports) {
    while (b != before.ports.end() && b->if_index < p.if_index) ++b;
    if (b == before.ports.end()) break;
    if (b->if_index != p.if_index) continue;
    for (size_t c = 0; c < p.counters.size(); ++c) {
      if (p.counters[c] < b->counters[c]) return true;
    }
  }
  return false;
}

uint32_t start_ticks(uint64_t service_ns, uint32_t now_ticks) {
  uint64_t ran = service_ns / 10000000;  // ns to 1/100 s
  // A service older than sysUpTime gets 0. The test also keeps the narrowing and the subtraction
  // in range: at 10000 ticks, a service that ran 30 s gives 10000 - 3000 = 7000.
  return ran >= now_ticks ? 0 : now_ticks - static_cast<uint32_t>(ran);
}

}  // namespace

const IfMibMarks& MarkTracker::observe(const Sample& sample, uint32_t now_ticks, bool after_outage) {
  uint32_t start = start_ticks(sample.service_ns, now_ticks);
  // The same start without the clamp at 0, so that port changes can still be placed when the
  // service started before sysUpTime did.
  const int64_t start_signed = int64_t{now_ticks} - static_cast<int64_t>(sample.service_ns / 10'000'000);
  // First sample, or sysUpTime went back: earlier marks belong to another timeline and are all set
  // anew.
  if (!seen_ || now_ticks < last_ticks_) {
    marks_.counter_discontinuity = start;
    marks_.service_start = start_signed;
    marks_.table_last_change = 0;
    if (seen_ && !same_ports(last_, sample)) marks_.table_last_change = now_ticks;
  } else {
    // A service that restarted while unreachable may show a later clock and
    // higher counters than before; its start is what gives it away.
    uint32_t drift = start > marks_.counter_discontinuity ? start - marks_.counter_discontinuity
                                                          : marks_.counter_discontinuity - start;
    // A run_ns of 0 on either side is no evidence of a restart; the other tests decide then.
    const bool other_run = sample.run_ns != 0 && last_.run_ns != 0 && sample.run_ns != last_.run_ns;
    // Drift counts only after an outage, with 100 ticks (1 s) of tolerance. Say the start was
    // 7000; after an outage, at 20000 ticks, the service reports 125 s, so its start is now 7500.
    // The drift of 500 marks a new run even though clock and counters may have grown.
    if (other_run || sample.service_ns < last_.service_ns || counter_went_down(last_, sample) ||
        (after_outage && drift > 100)) {
      marks_.counter_discontinuity = start;
      marks_.service_start = start_signed;
    }
    if (!same_ports(last_, sample)) marks_.table_last_change = now_ticks;
  }
  // Stored last, since the comparisons above need the previous sample and ticks.
  seen_ = true;
  last_ticks_ = now_ticks;
  last_ = sample;
  return marks_;
}

}  // namespace tallix::snmp
