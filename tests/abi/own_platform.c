/* A program that is its own platform: it defines every platform operation
 * and links libtallix.so alone. The library must run its exchange through
 * these definitions. */
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tallix/tallix.h>

/* Plays one counter exchange in two halves and then a whole interface query, with the program's
   own transport functions answering the library. xport_send records the opcode and payload and
   stamps a token, and xport_recv demands that token back before it succeeds. Both exchanges are
   answered from the one reply_bytes buffer, which main fills before the first receive. The static
   counters run on through main without a reset, so later checks include the earlier steps. */
static unsigned sends, recvs, drops;
static uint8_t reply_bytes[53 + 548];
static uint32_t last_wait;
static uint32_t last_opcode, last_length;
static uint8_t last_payload[64];
static unsigned port_lookups;

static void put32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

int xport_send(uint32_t handle, const XportAddress* to, uint32_t opcode, const void* payload, uint32_t length,
               XportMessage* sent, uint32_t flags, uint32_t reserved) {
  (void)handle;
  (void)to;
  (void)flags;
  (void)reserved;
  ++sends;
  last_opcode = opcode;
  last_length = length;
  /* Clearing first keeps the bytes of an earlier, longer payload out of a later comparison. */
  memset(last_payload, 0, sizeof last_payload);
  /* The direct call in main passes a null payload. A payload over 64 bytes is cut to fit, while
     last_length keeps the full length. */
  if (payload != NULL)
    memcpy(last_payload, payload, length < sizeof last_payload ? length : sizeof last_payload);
  memset(sent, 0, sizeof *sent);
  /* The mark is read back through xport_reply_token_get and must arrive in opts->word[3], or
     xport_recv fails with EINVAL. */
  sent->opaque[0] = 77;
  return 0;
}
uint32_t xport_reply_token_get(XportMessage* sent) { return (uint32_t)sent->opaque[0]; }
int xport_drop(uint32_t handle, XportMessage* msg) {
  (void)handle;
  (void)msg;
  ++drops;
  return 0;
}
int xport_recv(uint32_t handle, XportMessage* reply, XportRecvOptions* opts) {
  (void)handle;
  ++recvs;
  if (opts->word[3] != 77) {
    errno = EINVAL;
    return -1;
  }
  last_wait = opts->word[2];
  memset(reply, 0, sizeof *reply);
  return 0;
}
void* xport_payload_get(XportMessage* reply) {
  (void)reply;
  return reply_bytes;
}
uint32_t xport_payload_len(XportMessage* reply) {
  (void)reply;
  return sizeof reply_bytes;
}

CliRequest* cli_request_handle_get(CliContext* ctx) { return ctx ? ctx->request : NULL; }
int cli_arg_get(CliRequest* req, uint32_t attr_id, void** value, uint32_t* length) {
  (void)req;
  (void)attr_id;
  (void)value;
  (void)length;
  return -1;
}
int cli_arg_next(CliRequest* req, void** value, uint32_t* length) {
  (void)req;
  (void)value;
  (void)length;
  return -1;
}
uint32_t cli_reply_arg_next(CliRequest* req, void** value, uint32_t* length) {
  (void)req;
  (void)length;
  *value = NULL;
  return 0;
}
const char* cli_tuple(uint32_t attr_id, const void* field) {
  (void)attr_id;
  (void)field;
  return "";
}
int cli_print(CliRequest* req, const char* format, ...) {
  (void)req;
  (void)format;
  return 0;
}
int cli_print_flush(CliRequest* req) {
  (void)req;
  return 0;
}

/* An ascending range counts as one port whatever its width, so 7 to 9 also gives 1; main uses a
   range whose ends are equal. */
uint32_t ifidx_range_port_count(uint32_t first, uint32_t last, uint32_t* count) {
  *count = first <= last ? 1 : 0;
  return 0;
}
/* Ignoring j fits a count that is never above 1. */
uint32_t ifidx_range_port_at(uint32_t first, uint32_t last, uint32_t* if_index, uint32_t j) {
  (void)last;
  (void)j;
  ++port_lookups;
  *if_index = first;
  return 0;
}
uint32_t ifidx_type_get(uint32_t if_index, uint8_t* type) {
  (void)if_index;
  *type = 0;
  return 0;
}
const char* errcode_to_str(uint32_t code) {
  (void)code;
  return "error";
}
void* sysctx_partition_get(void) { return NULL; }
int partition_caps_get(void* partition, void** blob) {
  (void)partition;
  *blob = NULL;
  return -1;
}
int partition_cap_find(const void* blob, uint32_t cap_type, uint32_t a, uint32_t b) {
  (void)blob;
  (void)cap_type;
  (void)a;
  (void)b;
  return -1;
}
int dbg_remote_dump(uint32_t handle, const XportAddress* service, const void* args, uint32_t args_len,
                    const char* routine) {
  (void)handle;
  (void)service;
  (void)args;
  (void)args_len;
  (void)routine;
  return 0;
}
int evhist_show_instance(CliContext* ctx, const XportAddress* instance, uint32_t id, uint32_t selector,
                         uint32_t flags) {
  (void)ctx;
  (void)instance;
  (void)id;
  (void)selector;
  (void)flags;
  return 0;
}
/* Four bytes plus the value rounded up to a multiple of 4: a length of 16 gives 20, and 5 gives 4
   + 8 = 12. */
uint32_t tlv_padded_size(uint32_t value_len) { return 4 + ((value_len + 3u) & ~3u); }
uint32_t tlv_padded_append(void* array, uint32_t room, uint16_t type, uint32_t value_len, const void* value,
                           uint32_t flags) {
  (void)array;
  (void)room;
  (void)type;
  (void)value_len;
  (void)value;
  (void)flags;
  return 0;
}

/* The first failed check ends main with status 1, so each step may rely on the ones before it. */
#define CHECK(cond)                                               \
  do {                                                            \
    if (!(cond)) {                                                \
      fprintf(stderr, "failed: %s (line %d)\n", #cond, __LINE__); \
      return 1;                                                   \
    }                                                             \
  } while (0)

int main(void) {
  XportMessage sent;
  void* copy = NULL;
  CounterList* list = NULL;

  /* The count is big-endian in bytes 49 to 52, and the first record follows at 53. */
  put32(reply_bytes + 49, 1); /* one record */
  reply_bytes[53 + 4 + 3] = 9; /* key_id 9 */
  /* The counter is 8 big-endian bytes at offset 268 of the record, so its last byte alone makes
     the value 42. */
  reply_bytes[53 + 268 + 7] = 42; /* mpls_ucast_packets_in */

  /* Stamps the token that the receive half below needs. It also counts as the first of the two
     sends checked at the end. */
  CHECK(xport_send(0, NULL, 0, NULL, 0, &sent, 0, 0) == 0);
  CHECK(tallix_get_intf_counters_rsp(5, &copy, &sent) == 0);
  CHECK(recvs == 1 && drops == 2 && last_wait == 50);
  CHECK(tallix_get_intf_counters_parse(copy, &list) == 0);
  CHECK(tallix_get_mpls_pkts_in_counters(list, 0) == 42);
  /* The parsed list is a block of its own, so both pointers are released, each through the
     library's free function. */
  tallix_lib_free(copy);
  tallix_lib_free(list);

  /* The whole interface query: the range is expanded through this program's
   * interface-index functions and the exchange runs through its transport. */
  {
    /* Two big-endian words: 2, then the interface index 0x1A010005 that the range below names. */
    static const uint8_t entry[8] = {0, 0, 0, 2, 0x1A, 0x01, 0x00, 0x05};
    IfIndexRangeList* ranges = malloc(sizeof(IfIndexRangeList) + sizeof(IfIndexRange));
    CHECK(ranges != NULL);
    ranges->count = 1;
    ranges->range[0].first_if_index = 0x1A010005u;
    ranges->range[0].last_if_index = 0x1A010005u;
    /* Cleared so that the non-null check below can pass only on a list the query stored. */
    list = NULL;
    CHECK(tallix_get_intf_counters(5, ranges, &list, 0) == 0);
    free(ranges);
    /* One exchange adds one receive and two drops, so these totals show that the query finished in
       a single exchange. */
    CHECK(sends == 2 && recvs == 2 && drops == 4);
    CHECK(port_lookups == 2); /* one a pass */
    /* Of the 45 bytes, 13 come before the entry and 32 from it on; the comparison below covers the
       first 8 of those. */
    CHECK(last_opcode == 0x7805u && last_length == 45);
    CHECK(last_payload[3] == 3 && last_payload[7] == 1 && last_payload[8] == 0 && last_payload[12] == 1);
    CHECK(memcmp(last_payload + 13, entry, sizeof entry) == 0);
    CHECK(last_wait == 10);
    CHECK(list != NULL && tallix_get_mpls_pkts_in_counters(list, 0) == 42);
    tallix_lib_free(list);
  }
  printf("own platform: %u send, %u receive, %u drops through the program's transport\n", sends, recvs,
         drops);
  return 0;
}
