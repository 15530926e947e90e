/* Loaded with LD_PRELOAD into a test's processes: socket-buffer requests are
 * clamped as a stock kernel clamps them (net.core.wmem_max and rmem_max of
 * 212992 bytes, or TALLIX_TEST_SOCKBUF_MAX), whatever this machine allows. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/socket.h>

typedef int (*setsockopt_fn)(int, int, int, const void*, socklen_t);

int setsockopt(int fd, int level, int name, const void* value, socklen_t len) {
  static setsockopt_fn real;
  if (real == NULL) real = (setsockopt_fn)dlsym(RTLD_NEXT, "setsockopt");
  if (level == SOL_SOCKET && (name == SO_SNDBUF || name == SO_RCVBUF) && value != NULL &&
      len == sizeof(int)) {
    int most = 212992;
    const char* env = getenv("TALLIX_TEST_SOCKBUF_MAX");
    if (env != NULL && atoi(env) > 0) most = atoi(env);
    int v = *(const int*)value;
    if (v > most) v = most;
    return real(fd, level, name, &v, len);
  }
  return real(fd, level, name, value, len);
}
