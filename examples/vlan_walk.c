/* Walks the service's VLAN table from its first VLAN to its last, one
 * get-next request a step, and prints each VLAN's layer-2 and routed
 * octets: "VLAN l2_ucast_octets=N l3_routed_octets_in=N l3_routed_octets_out=N".
 *
 *   TALLIX_XPORT=socket TALLIX_RUN_DIR=/tmp/tallix-demo ./vlan_walk
 *
 * tallix_get_next_vlan_counters() hands out a step's record but not where
 * the walk goes on, so the steps are run here: the reply copy carries the
 * key of the next step and says when the table is over. */
#include <inttypes.h>
#include <stdio.h>

#include <tallix/tallix.h>

#define HANDLE 1u

int main(void) {
  const TallixCounterDesc* ucast = tallix_counter_named(TALLIX_RECORD_VLAN, "l2_ucast_octets");
  const TallixCounterDesc* in = tallix_counter_named(TALLIX_RECORD_VLAN, "l3_routed_octets_in");
  const TallixCounterDesc* out = tallix_counter_named(TALLIX_RECORD_VLAN, "l3_routed_octets_out");
  uint32_t key = 0; /* 0: the walk starts before the first VLAN */
  unsigned vlans = 0;

  for (;;) {
    XportMessage sent;
    void* copy = NULL;
    size_t size = 0;
    TallixReplyHeader h;
    const uint8_t* record;
    uint32_t rc = tallix_get_vlan_counters_req(HANDLE, &key, 1, TALLIX_REQ_GET_NEXT, 0, &sent);
    if (rc == 0) rc = tallix_get_vlan_counters_rsp(HANDLE, &copy, &sent);
    if (rc == TALLIX_E_INVALID && vlans > 0) break; /* a reply with no record: nothing after the key */
    if (rc != 0) {
      fprintf(stderr, "VLAN walk: %s\n", errcode_to_str(rc));
      tallix_lib_free(copy);
      return 1;
    }
    /* A copy handed out with result 0 holds its header and count records. */
    if (tallix_reply_copy_size(copy, &size) != 0 || tallix_reply_header(copy, size, &h) != 0 ||
        (record = tallix_reply_record(copy, size, 0)) == NULL) {
      fprintf(stderr, "VLAN walk: unreadable reply\n");
      tallix_lib_free(copy);
      return 1;
    }
    if (h.result == 0) {
      printf("%" PRIu32 " l2_ucast_octets=%" PRIu64 " l3_routed_octets_in=%" PRIu64
             " l3_routed_octets_out=%" PRIu64 "\n",
             tallix_record_key_id(record), tallix_record_counter(record, ucast),
             tallix_record_counter(record, in), tallix_record_counter(record, out));
      ++vlans;
    }
    key = h.next_key_id;
    tallix_lib_free(copy);
    if (tallix_reply_walk_ends(&h)) break;
  }
  return 0;
}
