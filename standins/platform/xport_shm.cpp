// Creating, offering and reading a connection's shared reply region.
#include "xport_shm.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tallix_platform/xport_frame.h"

namespace tallix::platform {

std::unique_ptr<ClientRegion> ClientRegion::create() {
  if (sizeof(void*) < 8) return nullptr;
  const int fd = memfd_create("tallix-replies", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return nullptr;
  const size_t size = frame::kMaxReplyLen;
  // Sealed before anyone else sees it: the daemon checks the seal, and this
  // side relies on it when it reads what the daemon says it wrote.
  if (ftruncate(fd, static_cast<off_t>(size)) != 0 ||
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    close(fd);
    return nullptr;
  }
  // Writable only for the mark: replies are read, never written, here.
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<ClientRegion>(new ClientRegion(fd, static_cast<uint8_t*>(p), size));
}

ClientRegion::ClientRegion(int fd, uint8_t* map, size_t size)
    : fd_(fd), map_(map), size_(size), room_(frame::region_mark_offset(size)) {}

bool ClientRegion::name_cpu() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return false;
  std::atomic_ref<uint32_t>(word(frame::kRegionClientCpuOff))
      .store(static_cast<uint32_t>(cpu) + 1, std::memory_order_relaxed);
  // The request's send orders it before the daemon reads it.
  return true;
}

void ClientRegion::reading(bool on) {
  // Release: every read of the reply comes before the daemon may see the
  // mark clear and free the pages.
  std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(map_ + room_))
      .store(on ? 1 : 0, std::memory_order_release);
}

void ClientRegion::expect_handoff() {
  std::atomic_ref<uint32_t> count(word(frame::kRegionRequestCountOff));
  count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  std::atomic_ref<uint32_t>(word(frame::kRegionHandoffOff))
      .store(frame::kHandoffWaiting, std::memory_order_relaxed);
  // The request's send orders both before the daemon reads them.
}

bool ClientRegion::handoff_placed(uint32_t* length) const {
  // Acquire: the reply and its length were written before the state moved.
  if (std::atomic_ref<uint32_t>(word(frame::kRegionHandoffOff)).load(std::memory_order_acquire) !=
      frame::kHandoffPlaced)
    return false;
  *length = std::atomic_ref<uint32_t>(word(frame::kRegionHandoffLenOff)).load(std::memory_order_relaxed);
  return true;
}

bool ClientRegion::give_up_handoff(uint32_t* length) {
  uint32_t expected = frame::kHandoffWaiting;
  if (std::atomic_ref<uint32_t>(word(frame::kRegionHandoffOff))
          .compare_exchange_strong(expected, frame::kHandoffNone, std::memory_order_acq_rel))
    return true;
  return !handoff_placed(length);
}

ClientRegion::~ClientRegion() {
  munmap(map_, size_);
  if (fd_ >= 0) close(fd_);
}

void ClientRegion::offered() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool xport_shared_replies_wanted() {
  const char* v = std::getenv("TALLIX_XPORT_SHM");
  return v == nullptr || std::strcmp(v, "off") != 0;
}

int xport_send_region_offer(int fd, int region_fd, uint32_t token) {
  frame::Frame f;
  f.kind = frame::Kind::kRequest;
  f.dst = XportAddress{0, frame::kRegionService};
  f.opcode = frame::kOpcOfferRegion;
  f.token = token;
  uint8_t header[frame::kHeaderLen];
  if (!frame::encode_header(f, header)) return EINVAL;
  struct iovec iov {
    header, sizeof header
  };
  alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  std::memset(control, 0, sizeof control);
  struct msghdr msg {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  struct cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &region_fd, sizeof(int));
  if (::sendmsg(fd, &msg, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof header))
    return errno != 0 ? errno : EIO;
  return 0;
}

}  // namespace tallix::platform
