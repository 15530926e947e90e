/** @file
 * Command-line framework operations that libtallix's command handlers call.
 * The platform provides them; libtallix.so leaves them undefined. The
 * stand-in framework (tallix_platform/cli_command.h) builds the context of a
 * command and keeps its reply text; one command is used from one thread at a
 * time, and several commands may run on several threads at once. */
#ifndef TALLIX_CLI_H
#define TALLIX_CLI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The framework's handle of one command: its arguments and its reply. */
typedef struct CliRequest CliRequest; /* opaque; NULL means none */
/** One parameter of a command. */
typedef struct CliParam {
  uint32_t kind;    /**< 1 a keyword without value, 2 a value */
  uint32_t attr_id; /**< which argument it is (the top byte says how it renders: cli_tuple()) */
  uint32_t length;  /**< bytes of the value */
  void *value;      /**< the value (big-endian numbers), NULL for none */
} CliParam;
/** What a command handler is given. */
typedef struct CliContext {
  uint8_t param_count;      /**< parameters in `params` */
  uint32_t xport_handle;    /**< the transport handle the handler's requests use */
  uint32_t cmd_word;        /**< which form of the command runs (the diagnostics handlers read it) */
  CliParam **params;        /**< param_count pointers */
  uint32_t redundancy_role; /**< 2: this supervisor is the standby */
  CliRequest *request;      /**< what cli_request_handle_get hands out */
} CliContext;

/** @name Attribute ids of the arguments the handlers read
 * The top byte says how the framework renders a value (cli_tuple()): 0x15 a
 * 64-bit counter, anything else a 32-bit number.
 * @{ */
#define TALLIX_ATTR_CLEAR_ALL_INTF 0x0165003Eu  /**< clear every interface: a keyword, presence only */
#define TALLIX_ATTR_CLEAR_INTF 0x0C65003Du      /**< the interface to clear: u32 if_index */
#define TALLIX_ATTR_RATE_INTF 0x0C65003Fu       /**< the interface whose rate is set: u32 if_index */
#define TALLIX_ATTR_RATE 0x14650040u            /**< the rate to set: u32 */
#define TALLIX_ATTR_VLAN_RANGE_LIST 0x13030004u /**< the VLANs: a VlanRangeList, host byte order */
#define TALLIX_ATTR_DUMP_ID 0x40100001u         /**< the object or count a dump is about: u32 */
/** @} */

/** @name Kinds of a CliParam
 * @{ */
#define TALLIX_PARAM_KEYWORD 1u /**< a keyword without value */
#define TALLIX_PARAM_VALUE 2u   /**< a value */
/** @} */

/** @name Command words of the diagnostics commands
 * The event-history commands take the number of the service whose histories
 * they show instead (TALLIX_SERVICE_ID for the statistics service's).
 * @{ */
#define TALLIX_CMD_FSM_LOG 2u     /**< the one word tallix_cli_show_fsmlog() accepts */
#define TALLIX_CMD_DEBUG_BRIEF 2u /**< tallix_cli_debug_show_all(): a summary */
#define TALLIX_CMD_DEBUG_ALL 3u   /**< tallix_cli_debug_show_all(): everything */
#define TALLIX_CMD_DEBUG_BY_ID 4u /**< tallix_cli_debug_show_all(): the object of TALLIX_ATTR_DUMP_ID */
/** @} */

/** The request of a command; NULL when `ctx` is NULL or has none. It lives as
 * long as the command. */
CliRequest *cli_request_handle_get(CliContext *ctx);
/** Looks up the first argument with `attr_id`: 0 when present, with
 * `*value` (NULL for an argument without value) and `*length` set (either
 * may be NULL); non-zero when absent or `req` is NULL. The value stays the
 * framework's, valid for the command. */
int cli_arg_get(CliRequest *req, uint32_t attr_id, void **value, uint32_t *length); /* 0: present */
/** The next argument in order (a cursor of its own, from the first): 0 with
 * `*value` and `*length` set, non-zero when none is left or `req` is NULL. */
int cli_arg_next(CliRequest *req, void **value, uint32_t *length);
/** The next argument in order on a second cursor, independent of
 * cli_arg_next(): its attribute id, with `*value` and `*length` set; 0 with
 * `*value` NULL and `*length` 0 when none is left or `req` is NULL. */
uint32_t cli_reply_arg_next(CliRequest *req, void **value, uint32_t *length); /* attribute id */
/** The text of a typed output value: the big-endian number at `field` in
 * decimal (64 bits for attribute ids whose top byte is 0x15, else 32 bits);
 * "" for a NULL field. The text lies in a per-thread buffer valid until the
 * thread's next call. */
const char *cli_tuple(uint32_t attr_id, const void *field);
/** Appends printf-formatted text to the command's reply (not yet shown):
 * the number of characters, or a negative value when `req` or `format` is
 * NULL or the reply passed its size limit (the stand-in then ends it with a
 * line saying it was cut). */
int cli_print(CliRequest *req, const char *format, ...);
/** Hands the reply text printed since the last flush to the operator (the
 * stand-in: the command's sink, standard output by default): 0, or non-zero
 * for a NULL `req`. */
int cli_print_flush(CliRequest *req);

#ifdef __cplusplus
}
#endif

#endif
