// The client side of a connection's shared reply region: a memfd this
// process creates at the reply cap (sparse: a page takes memory only once
// a reply reaches it), seals against any change of size and offers to the
// daemon once; the daemon then writes each reply at its start and sends only
// a notice of its length (or hands it off, xport_frame.h). This side maps it whole, and keeps no descriptor
// of it once offered (a connection costs one fd, as with frames); since the
// size cannot change, no length the daemon names can make a mapped page
// vanish (SIGBUS), and every length is checked against that size. A reply
// is read where the daemon wrote it, and the mark at the region's end tells
// the daemon while this side may still be reading one.
#ifndef TALLIX_PLATFORM_XPORT_SHM_H
#define TALLIX_PLATFORM_XPORT_SHM_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tallix_platform/xport_frame.h"

namespace tallix::platform {

class ClientRegion {
 public:
  // A fresh sealed region, mapped; null when memfds are not available or
  // the address space is too small to map one per connection (32-bit).
  static std::unique_ptr<ClientRegion> create();
  ~ClientRegion();
  ClientRegion(const ClientRegion&) = delete;
  ClientRegion& operator=(const ClientRegion&) = delete;

  // The region's descriptor until it is offered, then -1.
  int fd() const { return fd_; }
  // Closes this side's descriptor (the offer in flight holds its own).
  void offered();
  // The reply of `length` bytes where the daemon writes it; null when the
  // region's room for replies is shorter than that (a peer naming more than
  // there is).
  const uint8_t* view(size_t length) const {
    return length <= room_ - frame::kRegionReplyOffset ? map_ + frame::kRegionReplyOffset : nullptr;
  }
  size_t size() const { return size_; }
  // Sets the mark (a request is on its way, and then its reply is read)
  // or clears it (nothing of the region is read any more).
  void reading(bool on);

  // The hand-off of the next reply (xport_frame.h): announced before its
  // request is sent; then taken once the daemon placed it (its length in
  // *length), looked for by the spin; or given up, which is false when the
  // daemon placed it first (then *length is set and the reply is taken).
  void expect_handoff();
  // Writes the CPU this thread runs on for the daemon (xport_frame.h,
  // kFlagCpu); false when it is not known.
  bool name_cpu();
  bool handoff_placed(uint32_t* length) const;
  bool give_up_handoff(uint32_t* length);

 private:
  ClientRegion(int fd, uint8_t* map, size_t size);
  uint32_t& word(size_t off) const { return *reinterpret_cast<uint32_t*>(map_ + room_ + off); }
  int fd_;
  uint8_t* map_;
  size_t size_;
  size_t room_;
};

// False when TALLIX_XPORT_SHM=off asks for frames only.
bool xport_shared_replies_wanted();

// Sends the offer of `region_fd` on the connection `fd` under `token`: a
// request frame to the region service with the fd attached. 0 or an errno.
int xport_send_region_offer(int fd, int region_fd, uint32_t token);

}  // namespace tallix::platform

#endif
