#include "support/public_api.h"

#include "handlers/vlan_record_print.h"

#include <cstddef>
#include <cstdint>

#include "wire/cli_attrs.h"
#include "wire/messages.h"

namespace tallix::cli {

namespace {

// The counter slots of the VLAN view, in the order of their lines.
constexpr size_t kFirstVlanSlot = wire::rec::kL2UcastOctets;
constexpr size_t kVlanCounterLines = 20;

// Label left-justified in 36 characters, then ":%s \n".
constexpr const char* kCounterFormats[kVlanCounterLines] = {
    "L2 Unicast Octets                   :%s \n", "L2 Unicast Packets                  :%s \n",
    "L2 Multicast Octets                 :%s \n", "L2 Multicast Packets                :%s \n",
    "L2 Broadcast Octets                 :%s \n", "L2 Broadcast Packets                :%s \n",
    "L2 Unknown Octets                   :%s \n", "L2 Unknown Packets                  :%s \n",
    "L3 Routed Octets In                 :%s \n", "L3 Routed Packets In                :%s \n",
    "L3 Routed Octets Out                :%s \n", "L3 Routed Packets Out               :%s \n",
    "L3 Multicast Octets In              :%s \n", "L3 Multicast Packets In             :%s \n",
    "L3 Multicast Octets Out             :%s \n", "L3 Multicast Packets Out            :%s \n",
    "L3 Unicast Octets In                :%s \n", "L3 Unicast Packets In               :%s \n",
    "L3 Unicast Octets Out               :%s \n", "L3 Unicast Packets Out              :%s \n",
};
constexpr const char* kVlanIdFormat = "Vlan Id                             :%s \n";

static_assert(sizeof(attr::kVlanCounterLines) / sizeof(attr::kVlanCounterLines[0]) == kVlanCounterLines);

}  // namespace

void print_vlan_record(CliRequest* req, wire::ByteView record) {
  if (!record.has(0, wire::rec::kLen)) return;
  const uint8_t* r = record.data();
  // The attribute id goes with the line, not with the slot: the L3 multicast
  // out and unicast in lines carry their ids out of counter order.
  cli_print(req, kVlanIdFormat, cli_tuple(attr::kVlanId, r + wire::rec::kKeyIdOff));
  for (size_t line = 0; line < kVlanCounterLines; ++line) {
    const uint8_t* field = r + wire::rec::counter_off(kFirstVlanSlot + line);
    cli_print(req, kCounterFormats[line], cli_tuple(attr::kVlanCounterLines[line], field));
  }
}

}  // namespace tallix::cli
