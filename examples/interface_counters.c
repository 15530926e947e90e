/* Prints every counter of some interfaces, by the names the record view
 * gives them: one "INTERFACE COUNTER VALUE" line each, then the time of the
 * interface's last clear.
 *
 *   TALLIX_XPORT=socket TALLIX_RUN_DIR=/tmp/tallix-demo ./interface_counters Ethernet1/1 Ethernet1/2
 *
 * With no names it prints Ethernet1/1. One request fetches them all. */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

#include <tallix/tallix.h>
#include <tallix_platform/ports.h>

/* Any value: the stand-in transport carries it as this program's endpoint. */
#define HANDLE 1u

int main(int argc, char** argv) {
  const char* fallback[] = {"Ethernet1/1"};
  const char** names = argc > 1 ? (const char**)(argv + 1) : fallback;
  const uint16_t count = (uint16_t)(argc > 1 ? argc - 1 : 1);
  IfIndexRangeList* ranges = malloc(sizeof *ranges + count * sizeof(IfIndexRange));
  CounterList* list = NULL;
  uint32_t rc, i;
  size_t size, n, c;
  const TallixCounterDesc* counters = tallix_record_counters(TALLIX_RECORD_INTF, &n);

  if (ranges == NULL) return 1;
  /* One range per interface: its if_index from first to last. The ports come
   * back in the order of the ranges. */
  ranges->count = count;
  for (i = 0; i < count; ++i) {
    IfidxPort port;
    if (ifidx_port_by_name(names[i], &port) != 0) {
      fprintf(stderr, "no interface %s on this chassis\n", names[i]);
      free(ranges);
      return 1;
    }
    ranges->range[i].first_if_index = port.if_index;
    ranges->range[i].last_if_index = port.if_index;
  }

  /* flag 0: the operator's view, the counters since the last clear. */
  rc = tallix_get_intf_counters(HANDLE, ranges, &list, 0);
  free(ranges);
  if (rc != 0) {
    fprintf(stderr, "tallix_get_intf_counters: %s\n", errcode_to_str(rc));
    return 1;
  }

  /* The list is exactly its count of records long. */
  size = TALLIX_LIST_HEADER_LEN + (size_t)tallix_be_u32(list) * TALLIX_RECORD_LEN;
  for (i = 0; i < tallix_list_count(list, size); ++i) {
    const uint8_t* record = tallix_list_record(list, size, i);
    int32_t sec = 0;
    uint32_t nsec = 0;
    for (c = 0; c < n; ++c)
      printf("%s %s %" PRIu64 "\n", names[i], counters[c].name, tallix_record_counter(record, &counters[c]));
    if (tallix_record_last_cleared(record, &sec, &nsec) == TALLIX_CLEARED_AT)
      printf("%s last_cleared %" PRId32 ".%09" PRIu32 "\n", names[i], sec, nsec);
    else
      printf("%s last_cleared never\n", names[i]);
  }
  tallix_lib_free(list);
  return 0;
}
