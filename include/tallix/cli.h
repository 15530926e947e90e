/* Command-line framework operations that libtallix's command handlers call. */
#ifndef TALLIX_CLI_H
#define TALLIX_CLI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CliRequest CliRequest; /* opaque; NULL means none */
typedef struct CliParam {
  uint32_t kind;
  uint32_t attr_id;
  uint32_t length;
  void *value;
} CliParam;
typedef struct CliContext {
  uint8_t param_count;
  uint32_t xport_handle;
  uint32_t cmd_word;
  CliParam **params;        /* param_count pointers */
  uint32_t redundancy_role; /* 2: this supervisor is the standby */
  CliRequest *request;      /* what cli_request_handle_get hands out */
} CliContext;

/* Attribute ids of the command arguments the handlers read. The top byte
 * says how the framework renders a value (cli_tuple): 0x15 a 64-bit counter,
 * anything else a 32-bit number. */
#define TALLIX_ATTR_CLEAR_ALL_INTF 0x0165003Eu  /* keyword, presence only */
#define TALLIX_ATTR_CLEAR_INTF 0x0C65003Du      /* u32 if_index */
#define TALLIX_ATTR_RATE_INTF 0x0C65003Fu       /* u32 if_index */
#define TALLIX_ATTR_RATE 0x14650040u            /* u32 rate */
#define TALLIX_ATTR_VLAN_RANGE_LIST 0x13030004u /* VlanRangeList, host byte order */
#define TALLIX_ATTR_DUMP_ID 0x40100001u         /* u32, the dump's selector value */

/* Kinds of a CliParam: a keyword without value, or a value. */
#define TALLIX_PARAM_KEYWORD 1u
#define TALLIX_PARAM_VALUE 2u

/* Command words of the diagnostics commands (the event-history commands take
 * the number of the service whose histories they show instead). */
#define TALLIX_CMD_FSM_LOG 2u     /* the one word the fsm-log dump accepts */
#define TALLIX_CMD_DEBUG_BRIEF 2u /* debug print-out, brief */
#define TALLIX_CMD_DEBUG_ALL 3u   /* debug print-out, everything */
#define TALLIX_CMD_DEBUG_BY_ID 4u /* debug print-out of one id (everything without) */

CliRequest *cli_request_handle_get(CliContext *ctx);
int cli_arg_get(CliRequest *req, uint32_t attr_id, void **value, uint32_t *length); /* 0: present */
int cli_arg_next(CliRequest *req, void **value, uint32_t *length);
uint32_t cli_reply_arg_next(CliRequest *req, void **value, uint32_t *length); /* attribute id */
const char *cli_tuple(uint32_t attr_id, const void *field);
int cli_print(CliRequest *req, const char *format, ...);
int cli_print_flush(CliRequest *req);

#ifdef __cplusplus
}
#endif

#endif
