#include "support/public_api.h"

#include "handlers/vlan_record_print.h"

#include <cstddef>
#include <cstdint>

#include "wire/messages.h"

namespace tallix::handlers {

namespace {

// One line a counter slot of the VLAN view, from the first slot on: the
// label left-justified in 36 characters, then ":%s \n", and the attribute id
// the framework renders the value by (0x15...: a 64-bit counter).
struct CounterLine {
  const char* format;
  uint32_t attr_id;
};
constexpr size_t kFirstVlanSlot = wire::rec::kL2UcastOctets;
constexpr CounterLine kCounterLines[] = {
    {"L2 Unicast Octets                   :%s \n", 0x1565800Cu},
    {"L2 Unicast Packets                  :%s \n", 0x1565800Du},
    {"L2 Multicast Octets                 :%s \n", 0x1565800Eu},
    {"L2 Multicast Packets                :%s \n", 0x1565800Fu},
    {"L2 Broadcast Octets                 :%s \n", 0x15658010u},
    {"L2 Broadcast Packets                :%s \n", 0x15658011u},
    {"L2 Unknown Octets                   :%s \n", 0x15658012u},
    {"L2 Unknown Packets                  :%s \n", 0x15658013u},
    {"L3 Routed Octets In                 :%s \n", 0x15658014u},
    {"L3 Routed Packets In                :%s \n", 0x15658015u},
    {"L3 Routed Octets Out                :%s \n", 0x15658016u},
    {"L3 Routed Packets Out               :%s \n", 0x15658017u},
    {"L3 Multicast Octets In              :%s \n", 0x15658018u},
    {"L3 Multicast Packets In             :%s \n", 0x15658019u},
    {"L3 Multicast Octets Out             :%s \n", 0x1565801Cu},
    {"L3 Multicast Packets Out            :%s \n", 0x1565801Du},
    {"L3 Unicast Octets In                :%s \n", 0x1565801Au},
    {"L3 Unicast Packets In               :%s \n", 0x1565801Bu},
    {"L3 Unicast Octets Out               :%s \n", 0x1565801Eu},
    {"L3 Unicast Packets Out              :%s \n", 0x1565801Fu},
};
static_assert(sizeof kCounterLines / sizeof kCounterLines[0] == wire::rec::kVlanSlotCount,
              "a line for every counter of the VLAN view");

constexpr const char* kVlanIdFormat = "Vlan Id                             :%s \n";
constexpr uint32_t kVlanIdAttr = 0x14658002u;  // a 32-bit number

}  // namespace

void print_vlan_record(CliRequest* req, wire::ByteView record) {
  if (!record.has(0, wire::rec::kLen)) return;
  const uint8_t* r = record.data();
  // The attribute id goes with the line, not with the slot: the L3 multicast
  // out and unicast in lines carry their ids out of counter order.
  cli_print(req, kVlanIdFormat, cli_tuple(kVlanIdAttr, r + wire::rec::kKeyIdOff));
  size_t slot = kFirstVlanSlot;
  for (const CounterLine& line : kCounterLines)
    cli_print(req, line.format, cli_tuple(line.attr_id, r + wire::rec::counter_off(slot++)));
}

}  // namespace tallix::handlers
