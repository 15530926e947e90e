/** @file
 * Which counter slots of an interface record (tallix/records.h) feed which
 * IF-MIB counter column. The one place that makes this choice: the SNMP
 * agent serves from it, and anyone comparing the agent's values with the
 * records reads it too.
 *
 * The record's counter slot n is the u64 at record offset 36 + 8n. A column
 * is the sum (mod 2^64) of the slots of its mask:
 *
 *     column               slots                                     mask bits
 *     in octets            0 L3 routed bytes in + 28 MPLS bytes in    0, 28
 *     in unicast pkts     11 L3 unicast pkts in + 29 MPLS pkts in    11, 29
 *     in multicast pkts   13 L3 multicast pkts in                    13
 *     out octets          14 L3 routed bytes out + 30 MPLS bytes out 14, 30
 *     out unicast pkts    25 L3 unicast pkts out + 31 MPLS pkts out  25, 31
 *     out multicast pkts  27 L3 multicast pkts out                   27
 *
 * Routed = unicast + multicast and unicast = IPv4 + IPv6 unicast (likewise
 * for multicast) in every record, so routed is the IPv4 and IPv6 total of
 * a direction; MPLS is counted apart from it and is unicast only. The
 * per-family slots (2-9, 16-23) and the routed packet slots feed no column.
 *
 * The 64-bit ifHC* columns of ifXTable carry these sums; ifInOctets,
 * ifInUcastPkts, ifOutOctets, ifOutUcastPkts (ifTable) and
 * ifInMulticastPkts, ifOutMulticastPkts (ifXTable) carry them mod 2^32. */
#ifndef TALLIX_IF_MIB_COLUMNS_H
#define TALLIX_IF_MIB_COLUMNS_H

#include <stdint.h>

#include "tallix/records.h"

/** The IF-MIB counter columns, in the order of the table above. */
enum TallixIfMibCounter {
  TALLIX_IFMIB_IN_OCTETS = 0,      /**< ifHCInOctets: slots 0 + 28 */
  TALLIX_IFMIB_IN_UCAST_PKTS = 1,  /**< ifHCInUcastPkts: slots 11 + 29 */
  TALLIX_IFMIB_IN_MCAST_PKTS = 2,  /**< ifHCInMulticastPkts: slot 13 */
  TALLIX_IFMIB_OUT_OCTETS = 3,     /**< ifHCOutOctets: slots 14 + 30 */
  TALLIX_IFMIB_OUT_UCAST_PKTS = 4, /**< ifHCOutUcastPkts: slots 25 + 31 */
  TALLIX_IFMIB_OUT_MCAST_PKTS = 5, /**< ifHCOutMulticastPkts: slot 27 */
  TALLIX_IFMIB_COUNTER_COUNT = 6   /**< how many columns there are */
};

/** The mask bit of counter slot `n`. */
#define TALLIX_IFMIB_SLOT_BIT(n) ((uint32_t)1u << (n))

/** The slots a column sums, bit n for slot n; 0 for a value that names no column. */
static inline uint32_t tallix_ifmib_counter_slots(int column) {
  switch (column) {
    case TALLIX_IFMIB_IN_OCTETS:
      return TALLIX_IFMIB_SLOT_BIT(0) | TALLIX_IFMIB_SLOT_BIT(28);
    case TALLIX_IFMIB_IN_UCAST_PKTS:
      return TALLIX_IFMIB_SLOT_BIT(11) | TALLIX_IFMIB_SLOT_BIT(29);
    case TALLIX_IFMIB_IN_MCAST_PKTS:
      return TALLIX_IFMIB_SLOT_BIT(13);
    case TALLIX_IFMIB_OUT_OCTETS:
      return TALLIX_IFMIB_SLOT_BIT(14) | TALLIX_IFMIB_SLOT_BIT(30);
    case TALLIX_IFMIB_OUT_UCAST_PKTS:
      return TALLIX_IFMIB_SLOT_BIT(25) | TALLIX_IFMIB_SLOT_BIT(31);
    case TALLIX_IFMIB_OUT_MCAST_PKTS:
      return TALLIX_IFMIB_SLOT_BIT(27);
    default:
      return 0;
  }
}

/** The value of a column in one interface record (TALLIX_RECORD_LEN bytes,
 * as tallix_list_record hands out); 0 for a value that names no column. */
static inline uint64_t tallix_ifmib_counter(const uint8_t *record, int column) {
  uint32_t slots = tallix_ifmib_counter_slots(column);
  uint64_t sum = 0; /* wraps mod 2^64, as the slots themselves do */
  uint32_t n;
  for (n = 0; n < TALLIX_COUNTER_SLOTS; ++n) {
    if (slots & TALLIX_IFMIB_SLOT_BIT(n)) sum += tallix_record_slot(record, n);
  }
  return sum;
}

#endif
