/* Chooses the stand-in platform's socket transport from C, then prints each
 * port of the chassis with its speed and its IF-MIB octets:
 * "NAME SPEED_BPS IN_OCTETS OUT_OCTETS".
 *
 *   ./socket_transport /tmp/tallix-demo
 *
 * The transport picks its backend on first use from the environment:
 * TALLIX_XPORT=socket and the daemon's run directory in TALLIX_RUN_DIR (or
 * the default one). Setting them before the first call of the library or the
 * platform is all a C program does; the interface-index service then learns
 * the daemon's ports on its first look-up. */
#define _POSIX_C_SOURCE 200112L /* setenv */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>

#include <tallix/if_mib_columns.h>
#include <tallix/tallix.h>
#include <tallix_platform/ports.h>

#define HANDLE 1u

int main(int argc, char** argv) {
  IfidxPort* ports;
  IfIndexRangeList* all;
  CounterList* list = NULL;
  size_t count, i, size;
  uint32_t rc;

  if (setenv("TALLIX_XPORT", "socket", 1) != 0) return 1;
  if (argc > 1 && setenv("TALLIX_RUN_DIR", argv[1], 1) != 0) return 1;

  count = ifidx_port_list(NULL, 0); /* the first look-up: learns the daemon's ports */
  if (count == 0) {
    fprintf(stderr, "no ports: is tallix-statsd running on %s?\n",
            argc > 1 ? argv[1] : "the default run directory");
    return 1;
  }
  ports = malloc(count * sizeof *ports);
  all = malloc(sizeof *all + sizeof(IfIndexRange));
  if (ports == NULL || all == NULL) return 1;
  count = ifidx_port_list(ports, count) < count ? ifidx_port_list(ports, count) : count;

  /* One range from the first if_index to the last holds every port. */
  all->count = 1;
  all->range[0].first_if_index = ports[0].if_index;
  all->range[0].last_if_index = ports[count - 1].if_index;
  /* Flag 1: the SNMP view, counted from the service's start, which an
   * operator's clear never resets; IF-MIB's octets are that view (flag 0 would
   * give the operator's figures since the last clear). */
  rc = tallix_get_intf_counters(HANDLE, all, &list, 1);
  free(all);
  if (rc != 0) {
    fprintf(stderr, "tallix_get_intf_counters: %s\n", errcode_to_str(rc));
    free(ports);
    return 1;
  }
  size = TALLIX_LIST_HEADER_LEN + (size_t)tallix_be_u32(list) * TALLIX_RECORD_LEN;
  for (i = 0; i < count; ++i) {
    const uint8_t* record = tallix_list_record(list, size, (uint32_t)i);
    if (record == NULL || tallix_record_key_id(record) != ports[i].if_index) {
      fprintf(stderr, "the reply does not match the port list at %s\n", ports[i].name);
      break;
    }
    printf("%s %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", ports[i].name, ports[i].speed_bps,
           tallix_ifmib_counter(record, TALLIX_IFMIB_IN_OCTETS),
           tallix_ifmib_counter(record, TALLIX_IFMIB_OUT_OCTETS));
  }
  tallix_lib_free(list);
  free(ports);
  return i == count ? 0 : 1;
}
