/* libtallix command handlers, called by the command-line framework by name. */
#ifndef TALLIX_HANDLERS_H
#define TALLIX_HANDLERS_H

#include <stdint.h>

#include "tallix/cli.h"

#ifdef __cplusplus
extern "C" {
#endif

int show_intf_counters(CliContext *ctx);
int clear_intf_counters(CliContext *ctx);
int set_tallix_port_rate(CliContext *ctx);
int show_vlan_counters(CliContext *ctx);
uint32_t send_vlan_bulk(CliContext *ctx, uint8_t *request, uint32_t count, CliRequest *req);
int tallix_lib_is_kem_k4_support(void);
int tallix_clear_vlan(CliContext *ctx);
uint32_t clear_vlan_bulk(CliContext *ctx, uint8_t *request, uint32_t count, CliRequest *req, uint32_t clear_all);
int tallix_qorth_show_hist_sysev(CliContext *ctx);
int tallix_qorth_show_hist_debug(CliContext *ctx);
int tallix_cli_show_memstats(CliContext *ctx);
int tallix_cli_show_fsmlog(CliContext *ctx);
int tallix_cli_debug_show_all(CliContext *ctx);

#ifdef __cplusplus
}
#endif

#endif
