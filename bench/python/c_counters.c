/* The C side of the Python package's benchmark: every port's counters in
 * one tallix_get_intf_counters call, timed call by call after a warm-up.
 *
 *   c_counters RUN_DIR CALLS    prints the median of the calls in ns */
#define _POSIX_C_SOURCE 200112L
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <tallix/tallix.h>
#include <tallix_platform/ports.h>

static int64_t now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static int by_value(const void* a, const void* b) {
  int64_t x = *(const int64_t*)a, y = *(const int64_t*)b;
  return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  setenv("TALLIX_XPORT", "socket", 1);
  setenv("TALLIX_RUN_DIR", argv[1], 1);
  int calls = atoi(argv[2]);
  size_t count = ifidx_port_list(NULL, 0);
  IfidxPort* ports = malloc(count * sizeof *ports);
  IfIndexRangeList* all = malloc(sizeof *all + sizeof(IfIndexRange));
  int64_t* took = malloc((size_t)calls * sizeof *took);
  if (count == 0 || ports == NULL || all == NULL || took == NULL || calls <= 0) return 1;
  count = ifidx_port_list(ports, count) < count ? ifidx_port_list(ports, count) : count;
  all->count = 1;
  all->range[0].first_if_index = ports[0].if_index;
  all->range[0].last_if_index = ports[count - 1].if_index;
  for (int i = -20; i < calls; ++i) {
    CounterList* list = NULL;
    int64_t t0 = now_ns();
    uint32_t rc = tallix_get_intf_counters(1, all, &list, 0);
    int64_t t1 = now_ns();
    if (rc != 0 || tallix_be_u32(list) != count) return 1;
    tallix_lib_free(list);
    if (i >= 0) took[i] = t1 - t0;
  }
  qsort(took, (size_t)calls, sizeof *took, by_value);
  printf("%lld\n", (long long)took[calls / 2]);
  free(took);
  free(all);
  free(ports);
  return 0;
}
