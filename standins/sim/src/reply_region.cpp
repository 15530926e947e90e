// Checking, mapping and writing a client's reply region.
#include "reply_region.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "tallix_platform/xport_frame.h"

namespace tallix::sim {

namespace fr = platform::frame;

ReplyRegion::~ReplyRegion() {
  if (map_ == nullptr) return;
  // The connection is gone: whatever the mark says, nobody reads a reply
  // here through it any more.
  if (holding_) free_pages();
  munmap(map_, mapped_);
}

size_t ReplyRegion::room_within(size_t cap) const {
  const int64_t all = account_ != nullptr ? account_->load(std::memory_order_relaxed) : 0;
  const int64_t others = all - static_cast<int64_t>(held_);
  const size_t left =
      others <= 0 ? cap : (static_cast<uint64_t>(others) >= cap ? 0 : cap - static_cast<size_t>(others));
  return std::min(room(), left);
}

void ReplyRegion::wrote(size_t extent) {
  if (!active()) return;
  holding_ = true;
  // Whole pages, within the room.
  const size_t page = page_size();
  const size_t pages = std::min(room_, (extent + page - 1) / page * page);
  if (pages <= held_) return;
  if (account_ != nullptr)
    account_->fetch_add(static_cast<int64_t>(pages - held_), std::memory_order_relaxed);
  held_ = pages;
}

void ReplyRegion::free_pages() {
  const size_t whole = room_ & ~(page_size() - 1);
  if (whole != 0) (void)madvise(map_, whole, MADV_REMOVE);
  holding_ = false;
  if (account_ != nullptr) account_->fetch_sub(static_cast<int64_t>(held_), std::memory_order_relaxed);
  held_ = 0;
}

// The mark's page is looked at only once it holds memory: a client that
// never set the mark (an older one, or a test's raw client) keeps that page
// a hole, never faulted in here.
bool ReplyRegion::client_reading() const {
  uint8_t* page = map_ + (room_ & ~(page_size() - 1));
  unsigned char resident = 0;
  if (mincore(page, page_size(), &resident) == 0 && (resident & 1) == 0) return false;
  // Acquire: the client's reads of the reply come before it cleared the mark.
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(map_ + room_))
             .load(std::memory_order_acquire) != 0;
}

// The pages written here are charged to the daemon and would outlive the
// connection for as long as the client keeps its descriptor. They are the
// whole room (the service may have written past the reply it sent), all but
// the page of the mark, which the client may be setting meanwhile.
bool ReplyRegion::release() {
  if (map_ == nullptr || !holding_ || client_reading()) return false;
  free_pages();
  return true;
}

bool ReplyRegion::hand_off(uint32_t length) {
  std::atomic_ref<uint32_t>(word(fr::kRegionHandoffLenOff)).store(length, std::memory_order_relaxed);
  // Release: the reply and its length before the state the client spins on.
  uint32_t expected = fr::kHandoffWaiting;
  return std::atomic_ref<uint32_t>(word(fr::kRegionHandoffOff))
      .compare_exchange_strong(expected, fr::kHandoffPlaced, std::memory_order_acq_rel);
}

uint32_t ReplyRegion::request_count() const {
  return std::atomic_ref<uint32_t>(word(fr::kRegionRequestCountOff)).load(std::memory_order_acquire);
}

uint32_t ReplyRegion::client_cpu() const {
  return std::atomic_ref<uint32_t>(word(fr::kRegionClientCpuOff)).load(std::memory_order_relaxed);
}

size_t ReplyRegion::page_size() {
  static const size_t size = [] {
    const long n = sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<size_t>(n) : size_t{4096};
  }();
  return size;
}

int ReplyRegion::adopt(int fd) {
  if (fd < 0) return EBADF;
  auto refuse = [fd](int err) {
    close(fd);
    return err;
  };
  if (map_ != nullptr) return refuse(EEXIST);  // one region a connection, the first one
  const int seals = fcntl(fd, F_GET_SEALS);
  if (seals < 0) return refuse(EINVAL);  // not a memfd at all
  if ((seals & F_SEAL_SHRINK) == 0) return refuse(EACCES);
  // Sealed against writes, it could never carry a reply.
  int no_write = F_SEAL_WRITE;
#ifdef F_SEAL_FUTURE_WRITE
  no_write |= F_SEAL_FUTURE_WRITE;
#endif
  if ((seals & no_write) != 0) return refuse(EINVAL);
  struct statfs sfs;
  struct stat st;
  if (fstatfs(fd, &sfs) != 0 || sfs.f_type != TMPFS_MAGIC || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return refuse(EINVAL);
  // Too small for the mark and a reply beside it, or past the cap.
  if (st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > fr::kMaxReplyLen ||
      fr::region_mark_offset(static_cast<size_t>(st.st_size)) == 0)
    return refuse(EMSGSIZE);
  // The access mode must allow a shared writable mapping (an fd opened
  // read-only cannot carry replies).
  const int mode = fcntl(fd, F_GETFL);
  if (mode < 0 || (mode & O_ACCMODE) != O_RDWR) return refuse(EINVAL);
  // The size read above is a floor for as long as the file lives (it
  // cannot shrink), so the whole mapping stays backed.
  const size_t size = static_cast<size_t>(st.st_size);
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) return ENOMEM;
  map_ = static_cast<uint8_t*>(p);
  mapped_ = size;
  room_ = fr::region_mark_offset(size);
  return 0;
}

ssize_t recv_with_fd(int fd, uint8_t* buf, size_t cap, int* passed) {
  *passed = -1;
  struct iovec iov {
    buf, cap
  };
  // Room for a few descriptors: what does not fit the kernel closes itself.
  alignas(struct cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
  struct msghdr msg {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(fd, &msg, MSG_TRUNC | MSG_CMSG_CLOEXEC);
  if (n < 0) return n;
  for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS || c->cmsg_len < CMSG_LEN(0)) continue;
    const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int got;
      std::memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof got);
      if (*passed < 0)
        *passed = got;
      else
        close(got);
    }
  }
  return n;
}

}  // namespace tallix::sim
