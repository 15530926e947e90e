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
