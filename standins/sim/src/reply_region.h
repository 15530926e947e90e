// The daemon side of a connection's shared reply region: the memfd a client
// offered, taken only when it is sealed against shrinking (so no client can
// make a mapped page vanish under a write: no SIGBUS), shmem-backed (not
// huge pages that may run out at fault time), and within the reply cap.
// It is mapped whole when taken and its descriptor closed (a connection
// costs the daemon one fd, as with frames). The service writes each reply
// in place (one that outgrows the room goes out in frames).
// The pages written are kept for later replies (no fault per call) and
// freed when the connection stays without a request for a while, but not
// while the client's mark says it may be reading a reply; when the
// connection ends they are freed whatever the mark says (the client may keep
// the memfd, and the pages are the daemon's to pay for). What the regions of
// one client hold is counted together, so that the daemon writes there no
// more than a cap (room_within()).
#ifndef TALLIX_SIM_REPLY_REGION_H
#define TALLIX_SIM_REPLY_REGION_H

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "tallix_platform/xport_frame.h"

namespace tallix::sim {

class ReplyRegion {
 public:
  ReplyRegion() = default;
  ~ReplyRegion();
  ReplyRegion(const ReplyRegion&) = delete;
  ReplyRegion& operator=(const ReplyRegion&) = delete;

  // Takes `fd` (-1: none was passed), which is closed when refused: 0, or
  // the errno that answers the offer (EBADF no fd, EEXIST a region already
  // taken, EACCES not sealed against shrinking, EINVAL not a shmem memfd or
  // not writable through a shared mapping, EMSGSIZE empty or larger than
  // the cap, ENOMEM no address space to map it).
  int adopt(int fd);
  bool active() const { return map_ != nullptr; }
  // Where the service writes a reply, and how much room it has there.
  uint8_t* storage() const { return map_ + platform::frame::kRegionReplyOffset; }
  size_t room() const { return room_ - platform::frame::kRegionReplyOffset; }
  // Hands the reply of `length` bytes written there to a client that spins
  // for it (xport_frame.h); false when the client stopped spinning first,
  // and then it waits for the notice.
  bool hand_off(uint32_t length);
  // The client's count of requests (it raises it before each one it sends
  // while it hands off).
  uint32_t request_count() const;
  // The CPU the client sent its latest request from, plus one (0: not
  // known); its word, not checked here.
  uint32_t client_cpu() const;
  // Counts the bytes this region holds in `account`, which every region of
  // the same client shares.
  void count_in(std::shared_ptr<std::atomic<int64_t>> account) { account_ = std::move(account); }
  // The room a reply may take here so that the client's regions together
  // hold at most `cap` bytes (a longer reply goes out in frames).
  size_t room_within(size_t cap) const;
  // A reply was handled with the region as its storage, `extent` bytes of
  // it written there: its pages are held from now on.
  void wrote(size_t extent);
  // Whether written pages are held, and freeing them (the next reply faults
  // them in again) unless the client may still be reading; true when they
  // were freed.
  bool holding() const { return holding_; }
  bool release();
  // Whether the client marks it may be reading a reply here.
  bool marked() const { return active() && client_reading(); }

 private:
  // The client's mark: set while it may read a reply in the region.
  bool client_reading() const;
  static size_t page_size();
  uint32_t& word(size_t off) const { return *reinterpret_cast<uint32_t*>(map_ + room_ + off); }

  uint8_t* map_ = nullptr;
  size_t mapped_ = 0;
  size_t room_ = 0;
  bool holding_ = false;
  size_t held_ = 0;  // bytes counted in account_: the longest reply written since the pages were freed
  std::shared_ptr<std::atomic<int64_t>> account_;
  // Frees the pages written (all but the mark's page) and uncounts them.
  void free_pages();
};

// One message from `fd` into [buf, buf + cap) (MSG_TRUNC: the message's
// whole length), waiting as long as the socket's receive timeout lets it. A
// descriptor the peer passed with it is put in *passed (-1 when none); any
// further ones are closed.
ssize_t recv_with_fd(int fd, uint8_t* buf, size_t cap, int* passed);

}  // namespace tallix::sim

#endif
