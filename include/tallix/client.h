/** @file
 * libtallix client functions: interface and VLAN counters, clear, port rate.
 *
 * Every operation is one request to the statistics service and one reply,
 * and comes as three steps and a convenience function that runs them:
 *
 * - `_req` builds the request (expanding interface ranges through the
 *   interface-index service), sends it with xport_send() and fills `*sent`;
 * - `_rsp` takes the reply token from `*sent`, drops the sent message, waits
 *   for the reply (wait value 50) and hands out a malloc'd copy of it in
 *   `*reply_out`;
 * - `_parse` reads that copy: a ::CounterList for queries, the service's
 *   result for clear and set-rate.
 *
 * A caller that runs the steps itself calls `_rsp` once after every `_req`
 * that returned 0 (with the same `*sent`), and frees the copy with
 * tallix_lib_free() after `_parse`. The convenience function frees it itself.
 *
 * Common to every function here:
 * - `handle` is the caller's transport handle (its endpoint), passed to the
 *   xport_* operations unchanged and never looked at. The stand-in transport
 *   takes any value and carries it as the sender's service number.
 * - Results are 0 for success, else one of the library's codes (TALLIX_E_*),
 *   a result chosen by the service and passed through, an `errno` value of
 *   the transport, or a code of the interface-index service, as each
 *   function says.
 * - Range lists and id arrays stay the caller's and are only read; they must
 *   not be NULL. What the library hands out (a ::CounterList, a reply copy)
 *   is the caller's and is freed with tallix_lib_free().
 * - Functions print nothing, take no lock and keep no state between calls
 *   except the three receive counters below. Calls from several threads at
 *   once are safe as far as the platform's transport is (the stand-in's is).
 */
#ifndef TALLIX_CLIENT_H
#define TALLIX_CLIENT_H

#include <stdint.h>

#include "tallix/constants.h"
#include "tallix/xport.h"

#ifdef __cplusplus
extern "C" {
#endif

/** An inclusive range of if_index values: the ports whose if_index lies in it. */
typedef struct IfIndexRange {
  uint32_t first_if_index; /**< the first if_index of the range */
  uint32_t last_if_index;  /**< the last if_index of the range, included */
} IfIndexRange;
/** A caller's list of if_index ranges, expanded in range order and then port
 * order. Allocate `sizeof(IfIndexRangeList) + count * sizeof(IfIndexRange)`. */
typedef struct IfIndexRangeList {
  uint16_t count;       /**< ranges that follow; 0 is refused by every operation */
  IfIndexRange range[]; /**< the ranges */
} IfIndexRangeList;     /* ranges at offset 4 */
/** The records of a counter query, handed out by the library and freed by the
 * caller with tallix_lib_free(). Read it with tallix/records.h
 * (tallix_list_count(), tallix_list_record()). */
typedef struct CounterList CounterList; /* bytes: big-endian u32 count, then count 548-byte records */
/** The command-line value of a VLAN list (host byte order), as the
 * framework hands it to show_vlan_counters() and tallix_clear_vlan(). */
typedef struct VlanRangeList {
  uint32_t unused;      /**< not read */
  uint32_t range_count; /**< ranges that follow */
  /** An inclusive range of VLAN ids. */
  struct {
    uint32_t first_vlan; /**< the first VLAN id */
    uint32_t last_vlan;  /**< the last VLAN id, included */
  } range[];             /**< the ranges */
} VlanRangeList;

/** Fetches the counters of every port in `ranges` in one request (opcode
 * 0x7805).
 *
 * `flag` goes into the request: 0 asks for the operator's view (counters
 * since the last clear), 1 for the SNMP view (counters from the service's
 * start, never reset by a clear). The wait is 10 (1 s on the stand-in) for
 * 1 to 10 ports, 50 for more.
 *
 * @param[out] out on success a ::CounterList of the records the service
 *             returned (one per port asked, in request order on the stand-in;
 *             each record's key_id names its port), which the caller frees
 *             with tallix_lib_free();
 *             NULL when a reply was copied but the list could not be made;
 *             untouched on every other failure. Initialise it to NULL:
 *             tallix_lib_free(NULL) does nothing.
 * @retval 0 success
 * @retval TALLIX_E_INVALID an empty list, no port in the ranges, the
 *         interface-index service answering differently on the filling pass
 *         than on the counting one, or a reply without records or shorter
 *         than its count says
 * @retval TALLIX_E_NOMEM the request or the copy could not be allocated
 * @retval other the interface-index service's code of a failed look-up
 *         (nothing sent); the `errno` of a failed send (or its own return
 *         value when it left `errno` 0); the `errno` of a failed receive,
 *         EINTR after four interrupted ones */
uint32_t tallix_get_intf_counters(uint32_t handle, const IfIndexRangeList *ranges, CounterList **out, uint8_t flag);
/** The same call as tallix_get_intf_counters(), under the name the command
 * handler uses for port-channels (if_index type code 0x22). */
uint32_t tallix_get_intf_counters_new(uint32_t handle, const IfIndexRangeList *ranges, CounterList **out, uint8_t flag);
/** The `_req` step of tallix_get_intf_counters(): expands the ranges, builds
 * and sends the request, and fills `*sent` for tallix_get_intf_counters_rsp().
 * The same results as the whole call before the receive; on any non-zero
 * result nothing was sent and nothing is left allocated. */
uint32_t tallix_get_intf_counters_req(uint32_t handle, const IfIndexRangeList *ranges, uint8_t flag,
                                      XportMessage *sent);
/** The `_rsp` step of a counter query (interface or VLAN): receives the reply
 * to `*sent` (wait 50, an interrupted receive retried up to four attempts)
 * and drops both messages.
 *
 * @param[out] reply_out on success a malloc'd copy of the reply, exactly its
 *             53-byte header and `count` (at least 1) records, which the
 *             caller reads with tallix_get_intf_counters_parse() or
 *             tallix/records.h and frees with tallix_lib_free(); NULL when
 *             the copy could not be made; otherwise untouched.
 * @retval 0 success
 * @retval TALLIX_E_INVALID a reply without records or shorter than its count
 * @retval TALLIX_E_NOMEM the copy could not be allocated
 * @retval EINTR four receives in a row were interrupted
 *         (::g_tallix_recv_abort counts it)
 * @retval other the `errno` of a failed receive, e.g. ETIMEDOUT */
uint32_t tallix_get_intf_counters_rsp(uint32_t handle, void **reply_out, XportMessage *sent);
/** The `_parse` step of a counter query: turns a reply copy handed out by a
 * counter `_rsp` step (read by its own count) into a ::CounterList.
 *
 * @param reply a reply copy from tallix_get_intf_counters_rsp() or
 *        tallix_get_vlan_counters_rsp(); not NULL; stays the caller's.
 * @param[out] out the list on success (the caller frees it with
 *             tallix_lib_free()); NULL on failure.
 * @retval 0 success
 * @retval TALLIX_E_INVALID the size the count gives does not fit a size_t
 * @retval TALLIX_E_NOMEM the list could not be allocated */
uint32_t tallix_get_intf_counters_parse(const uint8_t *reply, CounterList **out);
/** Turns a received counter reply message into a ::CounterList, reading no
 * further than its payload length (xport_payload_len()). The message stays
 * the caller's to drop. A reply with count 0 gives an empty list.
 *
 * @param[out] out the list on success (the caller frees it with
 *             tallix_lib_free()); NULL on failure.
 * @retval 0 success
 * @retval TALLIX_E_INVALID the payload is shorter than its header or than
 *         its count of records
 * @retval TALLIX_E_NOMEM the list could not be allocated */
uint32_t tallix_parse_intf_stats(XportMessage *reply, CounterList **out);
/** Frees what the library handed out: a ::CounterList or a reply copy.
 * NULL does nothing. */
void tallix_lib_free(void *buffer);

/** Clears the operator's view of the counters of every port in `ranges` (one
 * request, opcode 0x7807, request type 3); the service stamps their
 * last-cleared time. The SNMP view is never cleared.
 *
 * `flag` goes into the request as it is (0 for an ordinary clear); the
 * stand-in service records it in its event history.
 *
 * @retval 0 the service cleared them
 * @retval TALLIX_E_FAILED an empty list, no port in the ranges, a look-up
 *         failing on the filling pass or answering differently there, the
 *         request not allocated, or a failed or short receive
 * @retval other the interface-index service's code of a failed look-up on
 *         the counting pass (nothing sent); the return value of a failed
 *         xport_send() (non-zero, -1 on the stand-in); the service's non-zero
 *         result */
uint32_t tallix_clear_intf_counters_v2(uint32_t handle, const IfIndexRangeList *ranges, uint8_t flag);
/** tallix_clear_intf_counters_v2() with flag 0. */
uint32_t tallix_clear_intf_counters(uint32_t handle, const IfIndexRangeList *ranges);
/** The `_req` step of tallix_clear_intf_counters_v2(), with the same results
 * before the receive; on a non-zero result nothing was sent. Pairs with
 * tallix_clear_intf_counters_rsp(). */
uint32_t tallix_clear_intf_counters_req_v2(uint32_t handle, const IfIndexRangeList *ranges, XportMessage *sent,
                                           uint8_t flag);
/** tallix_clear_intf_counters_req_v2() with flag 0. */
uint32_t tallix_clear_intf_counters_req(uint32_t handle, const IfIndexRangeList *ranges, XportMessage *sent);
/** The `_rsp` step of a clear (of listed interfaces or of all): receives the
 * reply to `*sent` (wait 50, no retry) and drops both messages.
 *
 * @param[out] reply_out on success a malloc'd copy of the reply's first
 *             ::TALLIX_REPLY_HEADER_LEN + ::TALLIX_RECORD_LEN bytes (its header
 *             and one record), which the caller frees with tallix_lib_free();
 *             NULL when the copy could not be made; otherwise untouched.
 * @retval 0 success
 * @retval TALLIX_E_FAILED the receive failed, the reply is shorter than
 *         ::TALLIX_REPLY_HEADER_LEN + ::TALLIX_RECORD_LEN bytes, or the copy
 *         could not be allocated */
uint32_t tallix_clear_intf_counters_rsp(uint32_t handle, void **reply_out, XportMessage *sent);
/** The `_parse` step of a clear: `*service_result` gets the service's result
 * (reply bytes 4-7); `reply` is a copy from tallix_clear_intf_counters_rsp().
 * @return 0 always */
uint32_t tallix_clear_intf_counters_parse(const uint8_t *reply, uint32_t *service_result);
/** Clears the operator's view of every interface (opcode 0x7808; always the
 * same 45-byte request).
 * @retval 0 the service cleared them
 * @retval TALLIX_E_FAILED a failed or short receive
 * @retval other the return value of a failed xport_send(); the service's
 *         non-zero result */
uint32_t tallix_clear_all_intf_counters(uint32_t handle);
/** The `_req` step of tallix_clear_all_intf_counters(): 0, or the return
 * value of a failed xport_send(). Pairs with
 * tallix_clear_all_intf_counters_rsp(). */
uint32_t tallix_clear_all_intf_counters_req(uint32_t handle, XportMessage *sent);
/** The `_rsp` step of tallix_clear_all_intf_counters(), as
 * tallix_clear_intf_counters_rsp(). */
uint32_t tallix_clear_all_intf_counters_rsp(uint32_t handle, void **reply_out, XportMessage *sent);
/** The `_parse` step of tallix_clear_all_intf_counters(), as
 * tallix_clear_intf_counters_parse(). @return 0 always */
uint32_t tallix_clear_all_intf_counters_parse(const uint8_t *reply, uint32_t *service_result);

/** Sets the sampling rate of every port in `ranges` (opcode 0x7809). `rate`
 * is passed on unchanged; the stand-in service takes it as the interval of
 * sampling slot 0 in seconds (slots 1 and 2 run at 2 and 10 times it), 0 for
 * its default of 30, and refuses more than 3600.
 * @retval 0 the service set it
 * @retval TALLIX_E_FAILED every failure before the send (an empty list, no
 *         port, any look-up failure, the request not allocated), a failed or
 *         short receive
 * @retval other the return value of a failed xport_send(); the service's
 *         non-zero result */
uint32_t tallix_set_port_rate(uint32_t handle, const IfIndexRangeList *ranges, uint32_t rate);
/** The `_req` step of tallix_set_port_rate(), with the same results before
 * the receive; on a non-zero result nothing was sent. Pairs with
 * tallix_set_port_rate_rsp(). */
uint32_t tallix_set_port_rate_req(uint32_t handle, const IfIndexRangeList *ranges, uint32_t rate, XportMessage *sent);
/** The `_rsp` step of tallix_set_port_rate(): as
 * tallix_clear_intf_counters_rsp(), with a 16-byte copy. */
uint32_t tallix_set_port_rate_rsp(uint32_t handle, void **reply_out, XportMessage *sent);
/** The `_parse` step of tallix_set_port_rate(): `*service_result` gets the
 * service's result (word 3 of the reply, big-endian); `reply` is a copy from
 * tallix_set_port_rate_rsp(). @return 0 always */
uint32_t tallix_set_port_rate_parse(const uint32_t *reply, uint32_t *service_result);

/** Fetches the counters of `count` VLANs (1 to ::TALLIX_VLAN_BATCH) in one
 * get request (opcode 0x7803); `flag` as for tallix_get_intf_counters().
 *
 * A reply that has records is a success whatever its header's result: each
 * record's own result (tallix_record_result()) says whether its VLAN was
 * found.
 * @param[out] out as for tallix_get_intf_counters().
 * @retval 0 success
 * @retval TALLIX_E_INVALID `count` outside 1..200 (nothing sent), or a reply
 *         without records or shorter than its count
 * @retval TALLIX_E_NOMEM the request or a copy could not be allocated
 * @retval TALLIX_E_FAILED a failed send that left `errno` 0
 * @retval other the `errno` of a failed send or receive, EINTR after four
 *         interrupted receives */
uint32_t tallix_get_vlan_counters(uint32_t handle, const uint32_t *vlan_ids, uint32_t count, CounterList **out,
                                  uint8_t flag);
/** One step of a VLAN walk: the record of the VLAN that the service finds
 * after `vlan_id` (0 for the first), as a one-record ::CounterList; results
 * as tallix_get_vlan_counters(). It does not hand out where the walk goes on:
 * a caller that walks runs tallix_get_vlan_counters_req() with
 * ::TALLIX_REQ_GET_NEXT and tallix_get_vlan_counters_rsp() itself and reads
 * the reply's position with tallix_reply_header(). At the end of the table
 * the reply carries no record: ::TALLIX_E_INVALID. */
uint32_t tallix_get_next_vlan_counters(uint32_t handle, uint32_t vlan_id, CounterList **out, uint8_t flag);
/** The `_req` step of a VLAN query: builds and sends a request for `count`
 * VLANs (1 to ::TALLIX_VLAN_BATCH) of `req_type` (::TALLIX_REQ_GET, or
 * ::TALLIX_REQ_GET_NEXT with one id: the VLAN after it; written unchecked).
 * Pairs with tallix_get_vlan_counters_rsp().
 * @retval 0 sent
 * @retval TALLIX_E_INVALID `count` outside 1..200; nothing sent
 * @retval TALLIX_E_NOMEM the request could not be allocated
 * @retval TALLIX_E_FAILED a failed send that left `errno` 0
 * @retval other the `errno` of a failed send */
uint32_t tallix_get_vlan_counters_req(uint32_t handle, const uint32_t *vlan_ids, uint32_t count, uint32_t req_type,
                                      uint8_t flag, XportMessage *sent);
/** The `_rsp` step of a VLAN query: the same receiver as
 * tallix_get_intf_counters_rsp(). */
uint32_t tallix_get_vlan_counters_rsp(uint32_t handle, void **reply_out, XportMessage *sent);
/** The `_parse` step of a VLAN query: the same parse as
 * tallix_get_intf_counters_parse(). */
uint32_t tallix_get_vlan_counters_parse(const uint8_t *reply, CounterList **out);

/** Counter slot 28 (MPLS bytes in) of record `index` of a list the library
 * handed out. `index` must be below the list's count: it is not checked
 * (tallix_list_record() is the bounded form). */
uint64_t tallix_get_mpls_bytes_in_counters(const CounterList *list, uint32_t index);
/** Counter slot 29 (MPLS packets in) of record `index`; unchecked, as
 * tallix_get_mpls_bytes_in_counters(). */
uint64_t tallix_get_mpls_pkts_in_counters(const CounterList *list, uint32_t index);
/** Counter slot 30 (MPLS bytes out) of record `index`; unchecked, as
 * tallix_get_mpls_bytes_in_counters(). */
uint64_t tallix_get_mpls_bytes_out_counters(const CounterList *list, uint32_t index);
/** Counter slot 31 (MPLS packets out) of record `index`; unchecked, as
 * tallix_get_mpls_bytes_in_counters(). */
uint64_t tallix_get_mpls_pkts_out_counters(const CounterList *list, uint32_t index);

/** Interrupted receives (EINTR) of the counter receivers, retried or not.
 * Starts at 0 when the library is loaded, only ever incremented (atomically:
 * safe to read from any thread, but a read may be stale). */
extern uint32_t g_tallix_recv_intr;
/** Counter receives given up after the fourth interrupted attempt. */
extern uint32_t g_tallix_recv_abort;
/** Counter receives that failed with an `errno` other than EINTR. */
extern uint32_t g_tallix_other_recv_err;

#ifdef __cplusplus
}
#endif

#endif
