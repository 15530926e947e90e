/* An outside program against a running tallix-statsd (TALLIX_XPORT=socket,
 * TALLIX_RUN_DIR): it makes no set-up call, finds Ethernet1/1-4 by name,
 * fetches their counters and those of VLANs 10-19, and prints every field
 * of every record by the record view's names, one "KEY_TYPE/KEY_ID.NAME=VALUE"
 * line each (arrays as [a,b,c]), for comparing with the shell's JSON. It
 * also walks the first steps of the VLAN table by the reply's walk position.
 * Exit status 0 when everything was found as expected. */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

#include <tallix/tallix.h>
#include <tallix_platform/ports.h>

#define HANDLE 1u

static int fail(const char* what, uint32_t code) {
  fprintf(stderr, "outside: %s (0x%08" PRIx32 ")\n", what, code);
  return 1;
}

static void print_record(const uint8_t* r, TallixRecordKind kind) {
  const uint32_t type = tallix_record_key_type(r), id = tallix_record_key_id(r);
  size_t n = 0, i;
  uint32_t k;
  int32_t sec = 0;
  uint32_t nsec = 0;
  const TallixCounterDesc* c = tallix_record_counters(kind, &n);
  const TallixAverageDesc* a;

  printf("%" PRIu32 "/%" PRIu32 ".key_type=%" PRIu32 "\n", type, id, type);
  printf("%" PRIu32 "/%" PRIu32 ".key_id=%" PRIu32 "\n", type, id, id);
  printf("%" PRIu32 "/%" PRIu32 ".result=%" PRIu32 "\n", type, id, tallix_record_result(r));
  if (kind == TALLIX_RECORD_VLAN) printf("%" PRIu32 "/%" PRIu32 ".vlan_id=%" PRIu32 "\n", type, id, id);
  for (i = 0; i < n; ++i)
    printf("%" PRIu32 "/%" PRIu32 ".%s=%" PRIu64 "\n", type, id, c[i].name, tallix_record_counter(r, &c[i]));
  (void)tallix_record_last_cleared(r, &sec, &nsec);
  printf("%" PRIu32 "/%" PRIu32 ".last_cleared_sec=%" PRId32 "\n", type, id, sec);
  printf("%" PRIu32 "/%" PRIu32 ".last_cleared_nsec=%" PRIu32 "\n", type, id, nsec);
  printf("%" PRIu32 "/%" PRIu32 ".valid_bits=%" PRIu64 "\n", type, id, tallix_record_valid_bits(r));
  a = tallix_record_averages(kind, &n);
  for (i = 0; i < n; ++i) {
    printf("%" PRIu32 "/%" PRIu32 ".%s=[", type, id, a[i].name);
    for (k = 0; k < TALLIX_SAMPLING_SLOTS; ++k)
      printf("%s%" PRIu64, k ? "," : "", tallix_record_average(r, &a[i], k));
    printf("]\n");
  }
  if (kind == TALLIX_RECORD_INTF) {
    printf("%" PRIu32 "/%" PRIu32 ".sample_rate=[", type, id);
    for (k = 0; k < TALLIX_SAMPLING_SLOTS; ++k)
      printf("%s%" PRIu32, k ? "," : "", tallix_record_sample_rate(r, k));
    printf("]\n");
  }
}

/* Prints the records of a list the library handed out (exactly its count
 * of records long); returns how many there were. */
static uint32_t print_list(const CounterList* list, TallixRecordKind kind) {
  const size_t size = TALLIX_LIST_HEADER_LEN + (size_t)tallix_be_u32(list) * TALLIX_RECORD_LEN;
  const uint32_t count = tallix_list_count(list, size);
  uint32_t i;
  for (i = 0; i < count; ++i) print_record(tallix_list_record(list, size, i), kind);
  return count;
}

/* Three get-next steps from the start of the VLAN table: ascending VLANs,
 * each step's next key taken from the reply. */
static int walk_three(void) {
  uint32_t key = 0, last_vlan = 0, steps;
  for (steps = 0; steps < 3; ++steps) {
    XportMessage sent;
    void* copy = NULL;
    size_t size = 0;
    TallixReplyHeader h;
    const uint8_t* r;
    uint32_t rc = tallix_get_vlan_counters_req(HANDLE, &key, 1, TALLIX_REQ_GET_NEXT, 0, &sent);
    if (rc != 0) return fail("VLAN walk request", rc);
    rc = tallix_get_vlan_counters_rsp(HANDLE, &copy, &sent);
    if (rc != 0) {
      tallix_lib_free(copy);
      return fail("VLAN walk reply", rc);
    }
    if (tallix_reply_copy_size(copy, &size) != 0 || tallix_reply_header(copy, size, &h) != 0 ||
        (r = tallix_reply_record(copy, size, 0)) == NULL) {
      tallix_lib_free(copy);
      return fail("VLAN walk reply unreadable", 0);
    }
    if (h.result != 0 || tallix_record_key_id(r) <= last_vlan || tallix_reply_walk_ends(&h)) {
      tallix_lib_free(copy);
      return fail("VLAN walk out of order or ended", h.result);
    }
    last_vlan = tallix_record_key_id(r);
    key = h.next_key_id;
    tallix_lib_free(copy);
  }
  return 0;
}

int main(void) {
  IfidxPort first, last;
  uint32_t rc, vlans[10], i, n;
  CounterList* list = NULL;
  IfIndexRangeList* ranges = malloc(sizeof *ranges + sizeof(IfIndexRange));

  if (ifidx_port_list(NULL, 0) < 4) return fail("the chassis has fewer than 4 ports", 0);
  if (ifidx_port_by_name("Ethernet1/1", &first) != 0 || ifidx_port_by_name("Ethernet1/4", &last) != 0)
    return fail("Ethernet1/1 or Ethernet1/4 not found", 0);
  if (ranges == NULL) return fail("out of memory", 0);
  ranges->count = 1;
  ranges->range[0].first_if_index = first.if_index;
  ranges->range[0].last_if_index = last.if_index;
  rc = tallix_get_intf_counters(HANDLE, ranges, &list, 0);
  free(ranges);
  if (rc != 0) return fail("interface counters", rc);
  n = print_list(list, TALLIX_RECORD_INTF);
  tallix_lib_free(list);
  if (n != 4) return fail("not 4 interface records", n);

  for (i = 0; i < 10; ++i) vlans[i] = 10 + i;
  list = NULL;
  rc = tallix_get_vlan_counters(HANDLE, vlans, 10, &list, 0);
  if (rc != 0) return fail("VLAN counters", rc);
  n = print_list(list, TALLIX_RECORD_VLAN);
  tallix_lib_free(list);
  if (n != 10) return fail("not 10 VLAN records", n);
  return walk_three();
}
