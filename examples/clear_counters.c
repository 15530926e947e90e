/* Clears the counters of one interface, then shows when they were last
 * cleared (UTC, to the nanosecond) and what they count since.
 *
 *   TALLIX_XPORT=socket TALLIX_RUN_DIR=/tmp/tallix-demo ./clear_counters Ethernet1/5
 *
 * The clear resets the operator's view only: the SNMP view (flag 1) counts on
 * from the service's start. */
#define _POSIX_C_SOURCE 200112L /* gmtime_r */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <tallix/tallix.h>
#include <tallix_platform/ports.h>

#define HANDLE 1u

/* Returns 1 on success and 0 on failure, the reverse of the library's zero for success, so that
   calls chain with &&. The caller frees *list. */
static int fetch(IfIndexRangeList* ranges, uint8_t flag, CounterList** list) {
  uint32_t rc = tallix_get_intf_counters(HANDLE, ranges, list, flag);
  if (rc != 0) fprintf(stderr, "tallix_get_intf_counters: %s\n", errcode_to_str(rc));
  return rc == 0;
}

int main(int argc, char** argv) {
  const char* name = argc > 1 ? argv[1] : "Ethernet1/1";
  IfidxPort port;
  /* The added IfIndexRange is the room for the single range filled in below. */
  IfIndexRangeList* ranges = malloc(sizeof *ranges + sizeof(IfIndexRange));
  CounterList *list = NULL, *snmp = NULL;
  /* The length given to both record look-ups: one header and one record, as a single interface is
     asked for. */
  const size_t size = TALLIX_LIST_HEADER_LEN + TALLIX_RECORD_LEN; /* one record */
  const uint8_t* record;
  uint32_t rc, nsec = 0;
  int32_t sec = 0;
  int ok = 0;

  if (ranges == NULL) return 1;
  if (ifidx_port_by_name(name, &port) != 0) {
    fprintf(stderr, "no interface %s on this chassis\n", name);
    free(ranges);
    return 1;
  }
  ranges->count = 1;
  /* First and last are the same index, so the request covers this interface alone. */
  ranges->range[0].first_if_index = port.if_index;
  ranges->range[0].last_if_index = port.if_index;

  /* Comes before both fetches, so that the flag 0 record already reflects this clear. */
  rc = tallix_clear_intf_counters(HANDLE, ranges);
  if (rc != 0) {
    fprintf(stderr, "tallix_clear_intf_counters: %s\n", errcode_to_str(rc));
    free(ranges);
    return 1;
  }
  /* The chain stops at the first failure; ok then stays 0 and the shared clean-up below still
     runs. Both records are checked before either is read. */
  if (fetch(ranges, 0, &list) && fetch(ranges, 1, &snmp) &&
      (record = tallix_list_record(list, size, 0)) != NULL && tallix_list_record(snmp, size, 0) != NULL) {
    const TallixCounterDesc* in = tallix_counter_named(TALLIX_RECORD_INTF, "l3_routed_bytes_in");
    if (tallix_record_last_cleared(record, &sec, &nsec) == TALLIX_CLEARED_AT) {
      const time_t t = (time_t)sec;
      struct tm tm;
      char text[32];
      /* Only whole seconds go through the calendar conversion; the nanoseconds are printed after
         them, padded to nine digits, so 5000000 shows as .005000000. */
      gmtime_r(&t, &tm);
      strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
      printf("%s last cleared %s.%09" PRIu32 "Z (%" PRId32 ")\n", name, text, nsec, sec);
      printf("%s l3_routed_bytes_in since the clear %" PRIu64 ", since the service started %" PRIu64 "\n",
             name, tallix_record_counter(record, in),
             tallix_record_counter(tallix_list_record(snmp, size, 0), in));
      ok = 1;
    } else {
      fprintf(stderr, "%s shows no clear\n", name);
    }
  }
  tallix_lib_free(list);
  tallix_lib_free(snmp);
  free(ranges);
  return ok ? 0 : 1;
}
