/** @file
 * The record view: how to read the 548-byte counter records that the
 * statistics service returns, for interfaces and for VLANs, field by field
 * and by name.
 *
 * Everything here is inline functions, macros and tables kept inside inline
 * functions. It compiles into the caller, so libtallix.so exports exactly the
 * names it always did (its binary interface is unchanged by this header), and
 * a program that brings its own platform gets the view with no extra library.
 *
 * Records sit at unaligned offsets in lists and replies, so every field is
 * assembled from its bytes, most significant first. Every accessor that takes
 * a list or a reply takes its byte size too and never reads past it; the
 * record accessors take a pointer that one of those handed out, which always
 * has TALLIX_RECORD_LEN bytes behind it. Nothing here allocates, frees or
 * keeps state: every function only reads the bytes it is given, so any thread
 * may call it on a list no one is freeing.
 *
 * The names of the counters are the ones the shell writes in its JSON output
 * and the exporter turns into metric names: a counter of family "vlan_l3" and
 * unit bytes is exposed as tallix_vlan_l3_bytes{direction, kind}.
 */
#ifndef TALLIX_RECORDS_H
#define TALLIX_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "tallix/client.h"
#include "tallix/constants.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- lengths and offsets ------------------------------------------------ */

#define TALLIX_RECORD_LEN 548u      /**< one CounterRecord */
#define TALLIX_LIST_HEADER_LEN 4u   /**< the CounterList's big-endian u32 count */
#define TALLIX_REPLY_HEADER_LEN 53u /**< the header of a counter reply */
#define TALLIX_COUNTER_SLOTS 32u    /**< u64 counter slots of a record */
#define TALLIX_SAMPLING_SLOTS 3u    /**< elements of each averages array */

/* Record offsets of the fields. */
#define TALLIX_REC_KEY_TYPE_OFF 0u               /**< u32: TALLIX_KEY_INTF or TALLIX_KEY_VLAN */
#define TALLIX_REC_KEY_ID_OFF 4u                 /**< u32: the if_index, or the VLAN id */
#define TALLIX_REC_RESULT_OFF 32u                /**< u32: 0 when the object was found */
#define TALLIX_REC_COUNTER_OFF 36u               /**< u64[32]: slot n at 36 + 8n */
#define TALLIX_REC_OPAQUE_OFF 292u               /**< 36 bytes of the service's own */
#define TALLIX_REC_OPAQUE_LEN 36u                /**< bytes of the service's own at TALLIX_REC_OPAQUE_OFF */
#define TALLIX_REC_LAST_CLEARED_SEC_OFF 328u     /**< i32 */
#define TALLIX_REC_LAST_CLEARED_NSEC_OFF 332u    /**< u32, 0 to 999,999,999 */
#define TALLIX_REC_VALID_BITS_OFF 336u           /**< u64, the service's mask */
#define TALLIX_REC_AVG_L3_BYTES_IN_OFF 344u      /**< u64[3] averages array: L3 bytes in, element k at + 8k */
#define TALLIX_REC_AVG_L3_PACKETS_IN_OFF 368u    /**< u64[3] averages array: L3 packets in */
#define TALLIX_REC_AVG_L3_BYTES_OUT_OFF 392u     /**< u64[3] averages array: L3 bytes out */
#define TALLIX_REC_AVG_L3_PACKETS_OUT_OFF 416u   /**< u64[3] averages array: L3 packets out */
#define TALLIX_REC_AVG_MPLS_BYTES_IN_OFF 440u    /**< u64[3] averages array: MPLS bytes in */
#define TALLIX_REC_AVG_MPLS_PACKETS_IN_OFF 464u  /**< u64[3] averages array: MPLS packets in */
#define TALLIX_REC_AVG_MPLS_BYTES_OUT_OFF 488u   /**< u64[3] averages array: MPLS bytes out */
#define TALLIX_REC_AVG_MPLS_PACKETS_OUT_OFF 512u /**< u64[3] averages array: MPLS packets out */
#define TALLIX_REC_SAMPLE_RATE_OFF 536u          /**< u32[3] */
#define TALLIX_MAX_NSEC 999999999u               /**< the largest valid last-cleared nanoseconds */

/* Counter-reply header offsets. */
#define TALLIX_REPLY_RESULT_OFF 4u       /**< u32: the reply's result */
#define TALLIX_REPLY_WALK_STATUS_OFF 12u /**< u32: TALLIX_E_NO_MORE on a walk's last entry */
#define TALLIX_REPLY_NEXT_KEY_ID_OFF 20u /**< u32: the key a walk's next get-next carries */
#define TALLIX_REPLY_COUNT_OFF 49u       /**< u32, unaligned: records after the header */

/* ---- big-endian reads ----------------------------------------------------- */

/** The big-endian u16 at `p` (any alignment). */
static inline uint16_t tallix_be_u16(const void *p) {
  const uint8_t *b = (const uint8_t *)p;
  return (uint16_t)(((uint16_t)b[0] << 8) | (uint16_t)b[1]);
}

/** The big-endian u32 at `p` (any alignment). */
static inline uint32_t tallix_be_u32(const void *p) {
  const uint8_t *b = (const uint8_t *)p;
  return ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | (uint32_t)b[3];
}

/** The big-endian u64 at `p` (any alignment). */
static inline uint64_t tallix_be_u64(const void *p) {
  const uint8_t *b = (const uint8_t *)p;
  return ((uint64_t)tallix_be_u32(b) << 32) | (uint64_t)tallix_be_u32(b + 4);
}

/* ---- what each counter means ----------------------------------------------- */

/** Which query a record comes from, and so what its counter slots mean. */
typedef enum TallixRecordKind {
  TALLIX_RECORD_INTF = 0, /**< records of an interface query: key_id is an if_index */
  TALLIX_RECORD_VLAN = 1  /**< records of a VLAN query: key_id is a VLAN id */
} TallixRecordKind;

/** What a counter counts. */
typedef enum TallixUnit {
  TALLIX_UNIT_BYTES = 0,  /**< bytes (octets) */
  TALLIX_UNIT_PACKETS = 1 /**< packets */
} TallixUnit;

/** Which way the traffic a counter counts goes. */
typedef enum TallixDirection {
  TALLIX_DIR_NONE = 0, /**< layer-2 VLAN counters count both ways at once */
  TALLIX_DIR_IN = 1,   /**< received */
  TALLIX_DIR_OUT = 2   /**< sent */
} TallixDirection;

/** One counter of a record kind: its name, slot, unit and direction. */
typedef struct TallixCounterDesc {
  const char *name;          /**< "l3_routed_bytes_in": the JSON member */
  const char *family;        /**< "interface", "vlan_l2" or "vlan_l3" */
  const char *kind;          /**< "routed", "ipv4_unicast", ...: what traffic it counts */
  uint16_t offset;           /**< record offset of the value */
  uint8_t slot;              /**< counter slot, 0 to 31 */
  uint8_t width;             /**< bytes of the value: 8 */
  TallixUnit unit;           /**< bytes or packets */
  TallixDirection direction; /**< in, out, or none */
} TallixCounterDesc;

#define TALLIX_CNTR_(name, family, kind, slot, unit, dir) \
  { name, family, kind, (uint16_t)(TALLIX_REC_COUNTER_OFF + 8u * (slot)), (uint8_t)(slot), 8u, unit, dir }

/** The counters of a record kind, in slot order, and how many (*count).
 * Interface records use all 32 slots; VLAN records use slots 8 to 27 with
 * meanings of their own. */
static inline const TallixCounterDesc *tallix_record_counters(TallixRecordKind kind, size_t *count) {
  static const TallixCounterDesc intf[32] = {
      TALLIX_CNTR_("l3_routed_bytes_in", "interface", "routed", 0, TALLIX_UNIT_BYTES, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_routed_packets_in", "interface", "routed", 1, TALLIX_UNIT_PACKETS, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_ipv4_ucast_bytes_in", "interface", "ipv4_unicast", 2, TALLIX_UNIT_BYTES, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_ipv4_ucast_packets_in", "interface", "ipv4_unicast", 3, TALLIX_UNIT_PACKETS, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_ipv4_mcast_bytes_in", "interface", "ipv4_multicast", 4, TALLIX_UNIT_BYTES, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_ipv4_mcast_packets_in", "interface", "ipv4_multicast", 5, TALLIX_UNIT_PACKETS, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_ipv6_ucast_bytes_in", "interface", "ipv6_unicast", 6, TALLIX_UNIT_BYTES, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_ipv6_ucast_packets_in", "interface", "ipv6_unicast", 7, TALLIX_UNIT_PACKETS, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_ipv6_mcast_bytes_in", "interface", "ipv6_multicast", 8, TALLIX_UNIT_BYTES, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_ipv6_mcast_packets_in", "interface", "ipv6_multicast", 9, TALLIX_UNIT_PACKETS, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_ucast_bytes_in", "interface", "unicast", 10, TALLIX_UNIT_BYTES, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_ucast_packets_in", "interface", "unicast", 11, TALLIX_UNIT_PACKETS, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_mcast_bytes_in", "interface", "multicast", 12, TALLIX_UNIT_BYTES, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_mcast_packets_in", "interface", "multicast", 13, TALLIX_UNIT_PACKETS, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_routed_bytes_out", "interface", "routed", 14, TALLIX_UNIT_BYTES, TALLIX_DIR_OUT),
      TALLIX_CNTR_("l3_routed_packets_out", "interface", "routed", 15, TALLIX_UNIT_PACKETS, TALLIX_DIR_OUT),
      TALLIX_CNTR_("l3_ipv4_ucast_bytes_out", "interface", "ipv4_unicast", 16, TALLIX_UNIT_BYTES, TALLIX_DIR_OUT),
      TALLIX_CNTR_("l3_ipv4_ucast_packets_out", "interface", "ipv4_unicast", 17, TALLIX_UNIT_PACKETS, TALLIX_DIR_OUT),
      TALLIX_CNTR_("l3_ipv4_mcast_bytes_out", "interface", "ipv4_multicast", 18, TALLIX_UNIT_BYTES, TALLIX_DIR_OUT),
      TALLIX_CNTR_("l3_ipv4_mcast_packets_out", "interface", "ipv4_multicast", 19, TALLIX_UNIT_PACKETS, TALLIX_DIR_OUT),
      TALLIX_CNTR_("l3_ipv6_ucast_bytes_out", "interface", "ipv6_unicast", 20, TALLIX_UNIT_BYTES, TALLIX_DIR_OUT),
      TALLIX_CNTR_("l3_ipv6_ucast_packets_out", "interface", "ipv6_unicast", 21, TALLIX_UNIT_PACKETS, TALLIX_DIR_OUT),
      TALLIX_CNTR_("l3_ipv6_mcast_bytes_out", "interface", "ipv6_multicast", 22, TALLIX_UNIT_BYTES, TALLIX_DIR_OUT),
      TALLIX_CNTR_("l3_ipv6_mcast_packets_out", "interface", "ipv6_multicast", 23, TALLIX_UNIT_PACKETS, TALLIX_DIR_OUT),
      TALLIX_CNTR_("l3_ucast_bytes_out", "interface", "unicast", 24, TALLIX_UNIT_BYTES, TALLIX_DIR_OUT),
      TALLIX_CNTR_("l3_ucast_packets_out", "interface", "unicast", 25, TALLIX_UNIT_PACKETS, TALLIX_DIR_OUT),
      TALLIX_CNTR_("l3_mcast_bytes_out", "interface", "multicast", 26, TALLIX_UNIT_BYTES, TALLIX_DIR_OUT),
      TALLIX_CNTR_("l3_mcast_packets_out", "interface", "multicast", 27, TALLIX_UNIT_PACKETS, TALLIX_DIR_OUT),
      TALLIX_CNTR_("mpls_ucast_bytes_in", "interface", "mpls_unicast", 28, TALLIX_UNIT_BYTES, TALLIX_DIR_IN),
      TALLIX_CNTR_("mpls_ucast_packets_in", "interface", "mpls_unicast", 29, TALLIX_UNIT_PACKETS, TALLIX_DIR_IN),
      TALLIX_CNTR_("mpls_ucast_bytes_out", "interface", "mpls_unicast", 30, TALLIX_UNIT_BYTES, TALLIX_DIR_OUT),
      TALLIX_CNTR_("mpls_ucast_packets_out", "interface", "mpls_unicast", 31, TALLIX_UNIT_PACKETS, TALLIX_DIR_OUT),
  };
  static const TallixCounterDesc vlan[20] = {
      TALLIX_CNTR_("l2_ucast_octets", "vlan_l2", "unicast", 8, TALLIX_UNIT_BYTES, TALLIX_DIR_NONE),
      TALLIX_CNTR_("l2_ucast_packets", "vlan_l2", "unicast", 9, TALLIX_UNIT_PACKETS, TALLIX_DIR_NONE),
      TALLIX_CNTR_("l2_mcast_octets", "vlan_l2", "multicast", 10, TALLIX_UNIT_BYTES, TALLIX_DIR_NONE),
      TALLIX_CNTR_("l2_mcast_packets", "vlan_l2", "multicast", 11, TALLIX_UNIT_PACKETS, TALLIX_DIR_NONE),
      TALLIX_CNTR_("l2_bcast_octets", "vlan_l2", "broadcast", 12, TALLIX_UNIT_BYTES, TALLIX_DIR_NONE),
      TALLIX_CNTR_("l2_bcast_packets", "vlan_l2", "broadcast", 13, TALLIX_UNIT_PACKETS, TALLIX_DIR_NONE),
      TALLIX_CNTR_("l2_unknown_octets", "vlan_l2", "unknown", 14, TALLIX_UNIT_BYTES, TALLIX_DIR_NONE),
      TALLIX_CNTR_("l2_unknown_packets", "vlan_l2", "unknown", 15, TALLIX_UNIT_PACKETS, TALLIX_DIR_NONE),
      TALLIX_CNTR_("l3_routed_octets_in", "vlan_l3", "routed", 16, TALLIX_UNIT_BYTES, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_routed_packets_in", "vlan_l3", "routed", 17, TALLIX_UNIT_PACKETS, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_routed_octets_out", "vlan_l3", "routed", 18, TALLIX_UNIT_BYTES, TALLIX_DIR_OUT),
      TALLIX_CNTR_("l3_routed_packets_out", "vlan_l3", "routed", 19, TALLIX_UNIT_PACKETS, TALLIX_DIR_OUT),
      TALLIX_CNTR_("l3_mcast_octets_in", "vlan_l3", "multicast", 20, TALLIX_UNIT_BYTES, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_mcast_packets_in", "vlan_l3", "multicast", 21, TALLIX_UNIT_PACKETS, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_mcast_octets_out", "vlan_l3", "multicast", 22, TALLIX_UNIT_BYTES, TALLIX_DIR_OUT),
      TALLIX_CNTR_("l3_mcast_packets_out", "vlan_l3", "multicast", 23, TALLIX_UNIT_PACKETS, TALLIX_DIR_OUT),
      TALLIX_CNTR_("l3_ucast_octets_in", "vlan_l3", "unicast", 24, TALLIX_UNIT_BYTES, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_ucast_packets_in", "vlan_l3", "unicast", 25, TALLIX_UNIT_PACKETS, TALLIX_DIR_IN),
      TALLIX_CNTR_("l3_ucast_octets_out", "vlan_l3", "unicast", 26, TALLIX_UNIT_BYTES, TALLIX_DIR_OUT),
      TALLIX_CNTR_("l3_ucast_packets_out", "vlan_l3", "unicast", 27, TALLIX_UNIT_PACKETS, TALLIX_DIR_OUT),
  };
  if (kind == TALLIX_RECORD_VLAN) {
    *count = sizeof vlan / sizeof vlan[0];
    return vlan;
  }
  *count = sizeof intf / sizeof intf[0];
  return intf;
}

#undef TALLIX_CNTR_

/** The counter of a record kind named `name` ("l3_routed_bytes_in"), or NULL. */
static inline const TallixCounterDesc *tallix_counter_named(TallixRecordKind kind, const char *name) {
  size_t n = 0, i, k;
  const TallixCounterDesc *d = tallix_record_counters(kind, &n);
  if (name == NULL) return NULL;
  for (i = 0; i < n; ++i) {
    for (k = 0; d[i].name[k] != '\0' && d[i].name[k] == name[k]; ++k) {}
    if (d[i].name[k] == name[k]) return &d[i];
  }
  return NULL;
}

/** The averages of interface records: eight u64[3] arrays, element k (one per
 * sampling slot) at offset + 8k. Their units are the service's own. */
typedef struct TallixAverageDesc {
  const char *name;          /**< "avg_l3_bytes_in": the JSON member */
  const char *kind;          /**< "l3" or "mpls" */
  uint16_t offset;           /**< record offset of element 0 */
  TallixUnit unit;           /**< bytes or packets (per second, in the service's own units) */
  TallixDirection direction; /**< in or out */
} TallixAverageDesc;

/** The averages arrays of a record kind, in record order; VLAN records carry
 * none (*count 0). */
static inline const TallixAverageDesc *tallix_record_averages(TallixRecordKind kind, size_t *count) {
  static const TallixAverageDesc intf[8] = {
      {"avg_l3_bytes_in", "l3", TALLIX_REC_AVG_L3_BYTES_IN_OFF, TALLIX_UNIT_BYTES, TALLIX_DIR_IN},
      {"avg_l3_packets_in", "l3", TALLIX_REC_AVG_L3_PACKETS_IN_OFF, TALLIX_UNIT_PACKETS, TALLIX_DIR_IN},
      {"avg_l3_bytes_out", "l3", TALLIX_REC_AVG_L3_BYTES_OUT_OFF, TALLIX_UNIT_BYTES, TALLIX_DIR_OUT},
      {"avg_l3_packets_out", "l3", TALLIX_REC_AVG_L3_PACKETS_OUT_OFF, TALLIX_UNIT_PACKETS, TALLIX_DIR_OUT},
      {"avg_mpls_bytes_in", "mpls", TALLIX_REC_AVG_MPLS_BYTES_IN_OFF, TALLIX_UNIT_BYTES, TALLIX_DIR_IN},
      {"avg_mpls_packets_in", "mpls", TALLIX_REC_AVG_MPLS_PACKETS_IN_OFF, TALLIX_UNIT_PACKETS, TALLIX_DIR_IN},
      {"avg_mpls_bytes_out", "mpls", TALLIX_REC_AVG_MPLS_BYTES_OUT_OFF, TALLIX_UNIT_BYTES, TALLIX_DIR_OUT},
      {"avg_mpls_packets_out", "mpls", TALLIX_REC_AVG_MPLS_PACKETS_OUT_OFF, TALLIX_UNIT_PACKETS, TALLIX_DIR_OUT},
  };
  if (kind == TALLIX_RECORD_VLAN) {
    *count = 0;
    return intf;
  }
  *count = sizeof intf / sizeof intf[0];
  return intf;
}

/** "bytes" or "packets". */
static inline const char *tallix_unit_name(TallixUnit unit) {
  return unit == TALLIX_UNIT_PACKETS ? "packets" : "bytes";
}

/** "in", "out", or "" for counters without a direction. */
static inline const char *tallix_direction_name(TallixDirection direction) {
  return direction == TALLIX_DIR_IN ? "in" : direction == TALLIX_DIR_OUT ? "out" : "";
}

/* ---- a list's records ------------------------------------------------------- */

/** The number of records a list of `size` bytes holds: its count, but never
 * more records than the size has room for (0 when the size does not even hold
 * the count). A list the library hands out is exactly
 * TALLIX_LIST_HEADER_LEN + TALLIX_RECORD_LEN * count bytes. */
static inline uint32_t tallix_list_count(const CounterList *list, size_t size) {
  uint32_t count;
  size_t room;
  if (list == NULL || size < TALLIX_LIST_HEADER_LEN) return 0;
  count = tallix_be_u32(list);
  room = (size - TALLIX_LIST_HEADER_LEN) / TALLIX_RECORD_LEN;
  return (size_t)count < room ? count : (uint32_t)room;
}

/** Record `index` of a list of `size` bytes: a pointer to its
 * TALLIX_RECORD_LEN bytes, or NULL when the record is not wholly inside. */
static inline const uint8_t *tallix_list_record(const CounterList *list, size_t size, uint32_t index) {
  if (index >= tallix_list_count(list, size)) return NULL;
  return (const uint8_t *)list + TALLIX_LIST_HEADER_LEN + (size_t)index * TALLIX_RECORD_LEN;
}

/* ---- a record's fields -------------------------------------------------------- */
/* `record` points at the TALLIX_RECORD_LEN bytes of one record, as
 * tallix_list_record and tallix_reply_record hand out. */

/** The record's key type: ::TALLIX_KEY_INTF or ::TALLIX_KEY_VLAN. */
static inline uint32_t tallix_record_key_type(const uint8_t *record) {
  return tallix_be_u32(record + TALLIX_REC_KEY_TYPE_OFF);
}

/** The if_index of an interface record, the VLAN id of a VLAN record. */
static inline uint32_t tallix_record_key_id(const uint8_t *record) {
  return tallix_be_u32(record + TALLIX_REC_KEY_ID_OFF);
}

/** The record's own result: 0 when the service found the object. */
static inline uint32_t tallix_record_result(const uint8_t *record) {
  return tallix_be_u32(record + TALLIX_REC_RESULT_OFF);
}

/** Counter slot 0 to 31; 0 for a slot outside the record. */
static inline uint64_t tallix_record_slot(const uint8_t *record, uint32_t slot) {
  if (slot >= TALLIX_COUNTER_SLOTS) return 0;
  return tallix_be_u64(record + TALLIX_REC_COUNTER_OFF + 8u * slot);
}

/** The counter a descriptor names. */
static inline uint64_t tallix_record_counter(const uint8_t *record, const TallixCounterDesc *desc) {
  return tallix_record_slot(record, desc->slot);
}

/** Element k (0 to 2) of an averages array; 0 for k outside. */
static inline uint64_t tallix_record_average(const uint8_t *record, const TallixAverageDesc *desc, uint32_t k) {
  if (k >= TALLIX_SAMPLING_SLOTS || desc->offset > TALLIX_RECORD_LEN - 8u * TALLIX_SAMPLING_SLOTS) return 0;
  return tallix_be_u64(record + desc->offset + 8u * k);
}

/** The rate of sampling slot k (0 to 2); 0 for k outside. */
static inline uint32_t tallix_record_sample_rate(const uint8_t *record, uint32_t k) {
  if (k >= TALLIX_SAMPLING_SLOTS) return 0;
  return tallix_be_u32(record + TALLIX_REC_SAMPLE_RATE_OFF + 4u * k);
}

/** The service's mask of what the record carries (the stand-in: bit n for
 * counter slot n, bit 32 a last-cleared time, bits 33-35 averages of sampling
 * slot 0-2, bit 36 the SNMP view). */
static inline uint64_t tallix_record_valid_bits(const uint8_t *record) {
  return tallix_be_u64(record + TALLIX_REC_VALID_BITS_OFF);
}

/* ---- the service's own bytes of a record ------------------------------------ */
/* The TALLIX_REC_OPAQUE_LEN bytes at TALLIX_REC_OPAQUE_OFF are the service's
 * own. They open with a big-endian u32 layout version; in layout
 * TALLIX_OPAQUE_LAYOUT_V1 they carry, at these offsets into them: */
#define TALLIX_OPAQUE_LAYOUT_OFF 0u      /**< u32: the layout version of the bytes that follow */
#define TALLIX_OPAQUE_LAYOUT_V1 1u       /**< the layout these offsets describe */
#define TALLIX_OPAQUE_VIEW_OFF 4u        /**< u8: 0 the operator's view, 1 the SNMP view */
#define TALLIX_OPAQUE_SAMPLE_NS_OFF 8u   /**< u64: the service time of the sample, ns */
#define TALLIX_OPAQUE_SPEED_MBPS_OFF 16u /**< u32: an interface's line speed, Mb/s */
#define TALLIX_OPAQUE_SEQ_OFF 20u        /**< u32: the record's sequence number in its reply */
#define TALLIX_OPAQUE_RUN_NS_OFF 24u     /**< u64: the service's start, Unix ns */

/** What the service's own bytes of a record say of the service that wrote it. */
typedef struct TallixRecordStamp {
  uint64_t sample_ns; /**< the service time of the sample, ns */
  uint64_t run_ns;    /**< the service's start (Unix ns): tells a record of this run from one of an earlier run */
} TallixRecordStamp;

/** Reads the stamp of a record: 1 with *out filled when the service's own
 * bytes are in layout TALLIX_OPAQUE_LAYOUT_V1; 0 with *out zeroed for any
 * other layout (a service whose bytes say nothing this header knows). */
static inline int tallix_record_stamp(const uint8_t *record, TallixRecordStamp *out) {
  const uint8_t *opaque = record + TALLIX_REC_OPAQUE_OFF;
  out->sample_ns = 0;
  out->run_ns = 0;
  if (tallix_be_u32(opaque + TALLIX_OPAQUE_LAYOUT_OFF) != TALLIX_OPAQUE_LAYOUT_V1) return 0;
  out->sample_ns = tallix_be_u64(opaque + TALLIX_OPAQUE_SAMPLE_NS_OFF);
  out->run_ns = tallix_be_u64(opaque + TALLIX_OPAQUE_RUN_NS_OFF);
  return 1;
}

/** What tallix_record_last_cleared() found. */
typedef enum TallixCleared {
  TALLIX_CLEARED_NEVER = 0,  /**< both fields 0 */
  TALLIX_CLEARED_AT = 1,     /**< a valid time */
  TALLIX_CLEARED_INVALID = 2 /**< negative seconds, or nanoseconds above 999,999,999 */
} TallixCleared;

/** The time of the last clear. *sec and *nsec (either may be NULL) get the
 * fields as they are, whatever the answer. */
static inline TallixCleared tallix_record_last_cleared(const uint8_t *record, int32_t *sec, uint32_t *nsec) {
  uint32_t s = tallix_be_u32(record + TALLIX_REC_LAST_CLEARED_SEC_OFF);
  uint32_t ns = tallix_be_u32(record + TALLIX_REC_LAST_CLEARED_NSEC_OFF);
  /* The seconds are a two's-complement i32 on the wire. */
  int32_t signed_s = s <= 0x7FFFFFFFu ? (int32_t)s : (int32_t)(s - 0x80000000u) - 0x7FFFFFFF - 1;
  if (sec != NULL) *sec = signed_s;
  if (nsec != NULL) *nsec = ns;
  if (s == 0 && ns == 0) return TALLIX_CLEARED_NEVER;
  if (signed_s < 0 || ns > TALLIX_MAX_NSEC) return TALLIX_CLEARED_INVALID;
  return TALLIX_CLEARED_AT;
}

/* ---- a counter reply, and where a VLAN walk goes on ---------------------------- */
/* tallix_get_next_vlan_counters hands back the records of one get-next step
 * but not where the walk goes on. A caller who walks runs the steps itself
 * (tallix_get_vlan_counters_req with TALLIX_REQ_GET_NEXT, then
 * tallix_get_vlan_counters_rsp) and reads the position from the reply copy:
 * a copy handed out with result 0 is exactly
 * TALLIX_REPLY_HEADER_LEN + TALLIX_RECORD_LEN * count bytes, count at least 1
 * (tallix_reply_copy_size gives that size). */

/** The fields of a counter reply's 53-byte header that a caller reads. */
typedef struct TallixReplyHeader {
  uint32_t result;      /**< 0; TALLIX_E_NO_MORE when a get-next found nothing; else the service's error */
  uint32_t walk_status; /**< TALLIX_E_NO_MORE when this step returned the last entry */
  uint32_t next_key_id; /**< the key the next get-next request carries */
  uint32_t count;       /**< records that follow the header */
} TallixReplyHeader;

/** Reads the header of a reply of `size` bytes: 0, or -1 when the size does
 * not hold a header (*out untouched). */
static inline int tallix_reply_header(const void *reply, size_t size, TallixReplyHeader *out) {
  const uint8_t *b = (const uint8_t *)reply;
  if (reply == NULL || size < TALLIX_REPLY_HEADER_LEN) return -1;
  out->result = tallix_be_u32(b + TALLIX_REPLY_RESULT_OFF);
  out->walk_status = tallix_be_u32(b + TALLIX_REPLY_WALK_STATUS_OFF);
  out->next_key_id = tallix_be_u32(b + TALLIX_REPLY_NEXT_KEY_ID_OFF);
  out->count = tallix_be_u32(b + TALLIX_REPLY_COUNT_OFF);
  return 0;
}

/** The size of a reply copy that a counter `_rsp` step handed out with result
 * 0 (such a copy always holds its header): 0, or -1 when the size its count
 * gives does not fit a size_t. */
static inline int tallix_reply_copy_size(const void *reply_copy, size_t *size) {
  uint32_t count = tallix_be_u32((const uint8_t *)reply_copy + TALLIX_REPLY_COUNT_OFF);
#if SIZE_MAX / 548u <= 0xFFFFFFFFu
  /* Only where size_t is narrower than 64 bits can the size wrap. */
  if (count > (SIZE_MAX - TALLIX_REPLY_HEADER_LEN) / TALLIX_RECORD_LEN) return -1;
#endif
  *size = TALLIX_REPLY_HEADER_LEN + (size_t)count * TALLIX_RECORD_LEN;
  return 0;
}

/** Record `index` of a reply of `size` bytes, or NULL when it is not wholly
 * inside both the size and the reply's count. */
static inline const uint8_t *tallix_reply_record(const void *reply, size_t size, uint32_t index) {
  TallixReplyHeader h;
  size_t room;
  if (tallix_reply_header(reply, size, &h) != 0 || index >= h.count) return NULL;
  room = (size - TALLIX_REPLY_HEADER_LEN) / TALLIX_RECORD_LEN;
  if ((size_t)index >= room) return NULL;
  return (const uint8_t *)reply + TALLIX_REPLY_HEADER_LEN + (size_t)index * TALLIX_RECORD_LEN;
}

/** True when a walk ends with this reply: the service found nothing after the
 * key asked for, or says the entry it returned is the last. */
static inline int tallix_reply_walk_ends(const TallixReplyHeader *h) {
  return h->result == TALLIX_E_NO_MORE || h->walk_status == TALLIX_E_NO_MORE;
}

#ifdef __cplusplus
}
#endif

#endif
