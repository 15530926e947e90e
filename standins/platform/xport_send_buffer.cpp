// How large a frame one connection can carry: a SOCK_SEQPACKET message must
// fit in the sender's socket buffer whole, and the kernel grants at most
// net.core.wmem_max of what is asked (212992 bytes on a stock kernel).
#include <sys/socket.h>

#include <algorithm>

#include "tallix_platform/xport_frame.h"
#include "tallix_platform/xport_socket.h"

namespace tallix::platform {

namespace {
// The kernel refuses a message longer than the send buffer less 32 bytes;
// the rest of the margin keeps clear of its per-message accounting.
constexpr size_t kKernelMargin = 256;
// Below this a frame could not carry a header and a useful payload.
constexpr size_t kSmallestFrame = 4096;
}  // namespace

size_t xport_frame_limit_for(int granted) {
  if (granted <= 0) return kSmallestFrame;
  const size_t usable = static_cast<size_t>(granted) > kKernelMargin + kSmallestFrame
                            ? static_cast<size_t>(granted) - kKernelMargin
                            : kSmallestFrame;
  return std::min(usable, frame::kMaxFrameLen);
}

size_t xport_size_send_buffer(int fd) {
  // Room for two full frames, so that the next part is written while the
  // peer reads the last; the kernel may grant less.
  int want = static_cast<int>(2 * frame::kMaxFrameLen);
  (void)setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &want, sizeof want);
  int granted = 0;
  socklen_t len = sizeof granted;
  if (getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &granted, &len) != 0) granted = 0;
  return xport_frame_limit_for(granted);
}

}  // namespace tallix::platform
