/* The record view used from C11: a two-record VLAN list of literal bytes
 * decoded by name through the tables, and a get-next reply's walk position. */
#include <stdio.h>
#include <string.h>

#include <tallix/records.h>

/* Builds a record list and a reply in zeroed static buffers, setting only the bytes that matter,
   and reads them back through the record view. Failed checks are counted here rather than ending
   the run, and the count decides the exit status. */
static int failures;

#define CHECK(cond)                                              \
  do {                                                           \
    if (!(cond)) {                                               \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                \
    }                                                            \
  } while (0)

/* An unknown name gives UINT64_MAX, which none of the expected values equals, so a missing table
   entry fails its check. */
static uint64_t counter_named(const uint8_t* record, TallixRecordKind kind, const char* name) {
  size_t n = 0, i;
  const TallixCounterDesc* d = tallix_record_counters(kind, &n);
  for (i = 0; i < n; ++i)
    if (strcmp(d[i].name, name) == 0) return tallix_record_counter(record, &d[i]);
  return UINT64_MAX;
}

int main(void) {
  static uint8_t list[4 + 2 * 548];
  static uint8_t reply[53 + 548];
  const uint8_t* r;
  TallixReplyHeader h;
  size_t size = 0;

  list[3] = 2; /* count */
  list[4 + 548 + 7] = 20; /* record 1: VLAN 20 */
  list[4 + 548 + 36 + 8 * 8 + 7] = 5; /* slot 8: l2_ucast_octets */
  /* Byte 6 of the 8 big-endian bytes is worth 256 a unit, which also tests the byte order. */
  list[4 + 548 + 36 + 8 * 27 + 6] = 1; /* slot 27: l3_ucast_packets_out = 256 */

  CHECK(tallix_list_count((const CounterList*)list, sizeof list) == 2);
  /* The header still says 2, but after its 4 bytes only 548 remain, so the count is limited to the
     one record that fits. */
  CHECK(tallix_list_count((const CounterList*)list, sizeof list - 548) == 1);
  r = tallix_list_record((const CounterList*)list, sizeof list, 1);
  CHECK(r == list + 552);
  /* CHECK carries on after a failure, so a null record must be kept from the reads below. */
  if (r != NULL) {
    CHECK(tallix_record_key_id(r) == 20);
    CHECK(counter_named(r, TALLIX_RECORD_VLAN, "l2_ucast_octets") == 5);
    CHECK(counter_named(r, TALLIX_RECORD_VLAN, "l3_ucast_packets_out") == 256);
    CHECK(tallix_record_last_cleared(r, NULL, NULL) == TALLIX_CLEARED_NEVER);
  }
  CHECK(tallix_list_record((const CounterList*)list, sizeof list, 2) == NULL);

  reply[23] = 0x2A; /* next_key_id 42 */
  reply[52] = 1; /* count */
  CHECK(tallix_reply_header(reply, sizeof reply, &h) == 0);
  CHECK(h.next_key_id == 42 && h.count == 1 && !tallix_reply_walk_ends(&h));
  /* The size follows from the count: 53 + 1 * 548 = 601. */
  CHECK(tallix_reply_copy_size(reply, &size) == 0 && size == sizeof reply);

  if (failures == 0) puts("records view: ok");
  return failures == 0 ? 0 : 1;
}
