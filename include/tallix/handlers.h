/** @file
 * libtallix command handlers, called by the command-line framework by name.
 *
 * Each handler takes the ::CliContext of one command (not NULL unless its
 * entry says otherwise), reads its arguments through cli.h, sends its
 * requests with the context's `xport_handle`, and writes operator messages to
 * standard output. The VLAN shows print their records into the command's
 * reply (cli_print()) instead. A handler keeps nothing after it returns;
 * handlers of different commands may run on several threads at once (their
 * standard-output lines may then interleave). A handler returns 0 once the
 * command was handled, also when it printed an error of the service. */
#ifndef TALLIX_HANDLERS_H
#define TALLIX_HANDLERS_H

#include <stdint.h>

#include "tallix/cli.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Shows the counters of one interface, its first argument (a u32 if_index,
 * read with cli_arg_next()): "Getting counters for interface 0x…", the
 * operator's view in full (through tallix_get_intf_counters_new() for a
 * port-channel, else tallix_get_intf_counters()), then the SNMP view (flag 1)
 * in its shorter form.
 * @retval 0 both views were printed
 * @retval TALLIX_E_FAILED no interface argument ("Show counters failure:
 *         interface missing"), the range list of the interface could not be
 *         allocated, or a query that failed ("Counters NULL") or returned no
 *         record ("No entries returned") */
int show_intf_counters(CliContext *ctx);
/** Clears the operator's view of the interface of argument 0x0C65003D (a u32
 * if_index), or of every interface when the keyword 0x0165003E is present
 * (it wins over an interface given beside it). A failed clear prints
 * "Clearing counters … returned error 0x…" and still returns 0.
 * @retval 0 handled
 * @retval TALLIX_E_FAILED neither argument ("Clear counters failure"), or
 *         the range list of the interface could not be allocated (nothing
 *         cleared) */
int clear_intf_counters(CliContext *ctx);
/** Sets the sampling rate (argument 0x14650040, u32, passed on unchanged) of
 * the interface of argument 0x0C65003F (u32 if_index) with
 * tallix_set_port_rate(), printing what it received and the result.
 * @retval 0 handled, also when the service refused the rate
 * @retval TALLIX_E_FAILED an argument missing ("set port rate failure"), or
 *         the range list of the interface could not be allocated (nothing
 *         set) */
int set_tallix_port_rate(CliContext *ctx);
/** Shows VLAN counters, 21 lines a VLAN, into the command's reply, flushed
 * once at the end. With a ::VlanRangeList as the first argument (attribute
 * 0x13030004) the listed VLANs in requests of up to ::TALLIX_VLAN_BATCH
 * (send_vlan_bulk()); otherwise a walk of the service's table with get-next
 * requests from VLAN 0.
 * @retval 0 listed VLANs all printed; a walk of an empty table; the standby
 *         supervisor, a K4 KEM or no request handle (each with its message,
 *         nothing sent)
 * @retval TALLIX_E_NO_MORE a walk that printed the table's last VLAN (the
 *         usual end of a walk)
 * @retval 1 a send failed ("Communication with backend failed error N")
 * @retval TALLIX_E_FAILED a failed receive, a reply shorter than its header
 *         or without its record, a walk step that does not move forward, or
 *         an error of the service ("Backend returned error …")
 * @retval other the first failing batch's result (send_vlan_bulk()) */
int show_vlan_counters(CliContext *ctx);
/** Sends one VLAN get request and prints its records into `req`'s reply
 * (not flushed); a record whose VLAN was not found prints "VLAN N not found
 * in current VLAN database".
 * @param request the caller's buffer of 13 + 32 × `count` bytes whose keys
 *        (32 bytes each from offset 13) are written; this call writes the
 *        13-byte header. It stays the caller's.
 * @param count keys in the request, 1 to ::TALLIX_VLAN_BATCH
 * @retval 0 every asked VLAN was answered
 * @retval 1 the send failed
 * @retval TALLIX_E_FAILED a failed receive, a reply shorter than its header,
 *         or fewer whole records than asked ("vlan bulk reply short: …",
 *         after printing those it has)
 * @retval other the service's non-zero result ("vlan bulk error: …") */
uint32_t send_vlan_bulk(CliContext *ctx, uint8_t *request, uint32_t count, CliRequest *req);
/** 1 when the current partition is a K4 KEM (capability type 3 present),
 * where VLAN counters are not available; 0 otherwise, also when its
 * capabilities cannot be read. The capability table is freed on every path. */
int tallix_lib_is_kem_k4_support(void);
/** Clears the VLANs of the ::VlanRangeList argument (attribute 0x13030004) in
 * requests of up to ::TALLIX_VLAN_BATCH, or every VLAN with one request when
 * there is no such argument (clear_vlan_bulk()). No standby or K4 check.
 * @retval 0 cleared
 * @retval TALLIX_E_FAILED no request handle ("Couldn't get the handle."), a
 *         list without ranges or without value ("if range bad 0"): never a
 *         clear of every VLAN
 * @retval other the first failing request's result (clear_vlan_bulk()) */
int tallix_clear_vlan(CliContext *ctx);
/** Sends one VLAN clear request (opcode 0x780A) and waits for its result.
 * @param request the caller's buffer of 12 + 32 × (`count` + 1) bytes whose
 *        entries (32 bytes each from offset 12, the VLAN id at entry byte 4)
 *        are written; this call writes the header and zeroes the entry after
 *        the last. It stays the caller's.
 * @param count entries, 0 to ::TALLIX_VLAN_BATCH (0 with `clear_all`)
 * @param req not used
 * @param clear_all non-zero: clear every VLAN (scope ::TALLIX_VLAN_CLEAR_ALL)
 * @retval 0 cleared
 * @retval 1 the send failed
 * @retval TALLIX_E_FAILED a failed receive or a reply shorter than 12 bytes
 * @retval other the service's non-zero result ("vlan bulk error: …") */
uint32_t clear_vlan_bulk(CliContext *ctx, uint8_t *request, uint32_t count, CliRequest *req, uint32_t clear_all);
/** Shows the system-event history (selector 2) of the service instance
 * {0xFE000000, `ctx->cmd_word`} through evhist_show_instance(), whose result
 * it returns; 1 for a NULL `ctx`. */
int tallix_qorth_show_hist_sysev(CliContext *ctx);
/** Shows the debug history (selector 1), as tallix_qorth_show_hist_sysev(). */
int tallix_qorth_show_hist_debug(CliContext *ctx);
/** Has the service dump its memory statistics (routine
 * "dunvel_dump_memstats") through dbg_remote_dump(), whose result is not
 * looked at: 0, or 1 for a NULL `ctx`. */
int tallix_cli_show_memstats(CliContext *ctx);
/** Has the service dump its request state-machine log (routine
 * "zo_fsm_dump_fsm_log"): all kept transitions, or with the dump-id argument
 * (0x40100001) the last N. Command word 2 only. 0; 1 for another word
 * ("Error - Cannot handle command") or a NULL `ctx`. */
int tallix_cli_show_fsmlog(CliContext *ctx);
/** Has the service print its debug view (routine
 * "tallix_debug_eng_print_all"): command word 2 a summary, 3 everything, 4
 * one interface or VLAN by the dump-id argument (0x40100001). 0; 1 for
 * another word or a NULL `ctx`. */
int tallix_cli_debug_show_all(CliContext *ctx);

#ifdef __cplusplus
}
#endif

#endif
