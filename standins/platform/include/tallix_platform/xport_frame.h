/// @file
/// Frames of the socket backend of the stand-in transport: one frame per
/// SOCK_SEQPACKET message, each way.
///
///     bytes  0-3   magic 0x54584631 ("TXF1"; the last byte is the version)
///     bytes  4-5   kind: 1 request, 2 reply, 3 error (payload: u32 errno)
///     bytes  6-7   flags: 0, or kFlagMore on a reply frame that the next
///                  frame of the same token continues, or kFlagShared on a
///                  reply whose bytes lie in the connection's reply region, or
///                  kFlagHandoff on a request whose reply the client takes
///                  from the region's hand-off word if it comes soon enough,
///                  or kFlagCpu on a request sent with the client's CPU
///                  written in the region
///     bytes  8-15  source address (node, service); a client puts node 0 and
///                  its transport handle
///     bytes 16-23  destination address (node, service)
///     bytes 24-27  opcode
///     bytes 28-31  token: the reply carries the token of its request
///     bytes 32-35  payload length, equal to the rest of the message
///     bytes 36-    payload
///
/// Every field is big-endian. A frame is at most kMaxFrameLen bytes; both
/// sides check it, the sender before sending, the receiver on every frame.
/// A sender also keeps each frame within what its socket's send buffer
/// carries in one message (xport_size_send_buffer): a reply then takes more,
/// shorter frames.
#ifndef TALLIX_PLATFORM_XPORT_FRAME_H
#define TALLIX_PLATFORM_XPORT_FRAME_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tallix/xport.h"

namespace tallix::platform::frame {

inline constexpr uint32_t kMagic = 0x54584631u;  ///< "TXF1", the first word of every frame
inline constexpr size_t kHeaderLen = 36;  ///< bytes before the payload
inline constexpr size_t kMaxFrameLen = 512 * 1024;  ///< the largest frame, header included
inline constexpr size_t kMaxPayloadLen = kMaxFrameLen - kHeaderLen;  ///< the largest payload of one frame

/// A reply longer than one frame travels as several reply frames of the same
/// token, back to back on the connection; every one but the last sets
/// kFlagMore, and their payloads joined are the reply. Requests are always a
/// single frame. A reply is at most kMaxReplyLen bytes over all its frames.
inline constexpr uint16_t kFlagMore = 1;
inline constexpr size_t kMaxReplyLen = 64u << 20;  ///< the longest reply over all its frames

/// Shared reply regions. A client may offer a region for the replies of its
/// connection: a request frame to kRegionService with opcode kOpcOfferRegion,
/// no payload, and a memfd passed with it (SCM_RIGHTS). The daemon answers
/// with an empty reply frame when it took the region, an error frame when it
/// did not (a daemon that knows no regions answers ECONNREFUSED, as for any
/// unknown service), and the connection goes on with frames. Once taken, a
/// reply may come as one notice: a reply frame flagged kFlagShared whose
/// payload is the reply's length (u32), the reply itself written
/// kRegionReplyOffset bytes into the region. A notice is never continued. A
/// reply that does not fit the region goes out in frames, and on such a
/// connection its first frame is an empty part flagged kFlagMore: the first
/// frame of every answer there is short, and the client reads it whole
/// without looking at its size first.
///
/// The region's last bytes, from region_mark_offset(size) on, carry no reply:
/// there the client keeps a u32 (native order: both sides share one host)
/// that it sets before each request on the connection and clears once it no
/// longer reads the reply (the message was dropped, or the reply came in
/// frames). While it is set the daemon keeps the region's pages as they are;
/// only while it is clear does it free them (after the connection sat idle,
/// or when it ends), so a reply the client holds never changes under it.
inline constexpr uint16_t kFlagShared = 2;
inline constexpr size_t kRegionMarkLen = 64;  ///< bytes kept for the client's mark
/// Replies start this far into the region. The client copies a reply out to
/// a block of its heap, and a large block usually starts at a page (most
/// allocators) or 16 bytes into one (glibc's own mappings); the CPU's string
/// copy runs many times slower when its destination lies 1 to 31 bytes past
/// its source modulo the page, which a reply at the region's start would
/// meet in the second case. From here the destination lies 48 or 64 bytes
/// before the source in both.
inline constexpr size_t kRegionReplyOffset = 64;

/// The hand-off. In the mark's cache line, after the mark, lie three more
/// u32 (native order): the request count, which a client that hands off
/// raises before each request (a daemon that waits for the next request
/// without sleeping watches it), the hand-off state and the reply's length.
/// A client that would rather spin than sleep for a reply sets the state to
/// kHandoffWaiting and flags its request kFlagHandoff; the daemon, having
/// written the reply, stores its length and moves the state from
/// kHandoffWaiting to kHandoffPlaced instead of sending a notice. A client
/// that stops spinning moves the state from kHandoffWaiting back to
/// kHandoffNone, and then a notice comes as usual; whichever of the two moves
/// comes first decides. The daemon touches these words only for a request
/// that carries the flag, so a client that never hands off keeps the mark's
/// page untouched.
inline constexpr uint16_t kFlagHandoff = 4;
inline constexpr size_t kRegionRequestCountOff = 4;  ///< the request count, from the mark
inline constexpr size_t kRegionHandoffOff = 8;  ///< the hand-off state, from the mark
inline constexpr size_t kRegionHandoffLenOff = 12;  ///< the handed-off reply's length, from the mark
/// The client's CPU: a u32 (native order) after the hand-off's words, which
/// a client that does not hand off sets before a request to the number of
/// the CPU it sends from plus one, and flags the request kFlagCpu. The
/// daemon may run its work for the request there, so that neither side
/// waits for another CPU to wake; it is a hint, and the daemon checks the
/// CPU is one it may use. As with the hand-off, the daemon reads the word
/// only for a request that carries the flag.
inline constexpr uint16_t kFlagCpu = 8;
inline constexpr size_t kRegionClientCpuOff = 16;  ///< the client's CPU plus one, from the mark
inline constexpr uint32_t kHandoffNone = 0;  ///< no reply is waited for by spinning
inline constexpr uint32_t kHandoffWaiting = 1;  ///< the client spins for the reply
inline constexpr uint32_t kHandoffPlaced = 2;  ///< the daemon placed the reply
/// Where the mark lies in a region of `size` bytes (aligned for the u32, in
/// a cache line of its own), which is also the room for replies; 0 when the
/// region is too small to carry one.
inline constexpr size_t region_mark_offset(size_t size) {
  return size < 2 * kRegionMarkLen ? 0 : (size - kRegionMarkLen) & ~(kRegionMarkLen - 1);
}
inline constexpr uint32_t kRegionService = 0xFFFFFFFFu;  ///< the service a region is offered to
inline constexpr uint32_t kOpcOfferRegion = 1;  ///< the opcode of a region offer
inline constexpr size_t kNoticeLen = 4;  ///< the payload of a notice: the reply's length

/// What a frame is (bytes 4-5).
enum class Kind : uint16_t { kRequest = 1, kReply = 2, kError = 3 };

/// A frame's header fields, decoded or to encode.
struct Frame {
  Kind kind = Kind::kRequest;  ///< request, reply or error
  XportAddress src{0, 0};  ///< the sender (a client: node 0, its transport handle)
  XportAddress dst{0, 0};  ///< the destination service
  uint32_t opcode = 0;  ///< the request's opcode, echoed by its reply
  uint32_t token = 0;  ///< the request's token, echoed by its reply
  bool more = false;  ///< kFlagMore: a reply frame that the next one continues
  bool shared = false;  ///< kFlagShared: a notice of a reply in the region
  bool handoff = false;  ///< kFlagHandoff: a request whose reply may be handed off
  bool cpu = false;  ///< kFlagCpu: a request whose client wrote its CPU in the region
  const uint8_t* payload = nullptr;  ///< points into the decoded bytes
  uint32_t payload_len = 0;  ///< bytes of the payload
};

/// Why a received message is not a frame (kOk: it is).
enum class DecodeStatus { kOk, kShort, kBadMagic, kBadKind, kBadFlags, kBadLength, kTooLarge };

/// Decodes one received message. Pure: reads only [data, data + len), keeps
/// nothing, and on kOk leaves out->payload pointing into data.
DecodeStatus decode(const uint8_t* data, size_t len, Frame* out);
/// The same checks from the kHeaderLen bytes at `header` alone, for a
/// message of `len` bytes whose payload the caller receives elsewhere; on kOk
/// out->payload is null and out->payload_len is len - kHeaderLen.
DecodeStatus decode_header(const uint8_t* header, size_t len, Frame* out);
/// A short name of a decode status, for log lines.
const char* decode_status_name(DecodeStatus status);

/// Appends the encoded frame (header, then payload) to *out. False, with
/// nothing appended, when the frame would pass kMaxFrameLen.
bool encode(const Frame& frame, std::vector<uint8_t>* out);

/// Writes the kHeaderLen header bytes of `frame` to `out` (the payload is
/// the caller's to send after it). False, with nothing written, when the frame
/// would pass kMaxFrameLen or is not one that encode() would make.
bool encode_header(const Frame& frame, uint8_t* out);

/// A frame of `kind` answering `request`: addressed back to its sender, with
/// its opcode and token, no payload and no flags yet.
Frame answer_to(const Frame& request, Kind kind);

/// An error frame answering `request`: kind 3, addresses swapped, payload
/// the errno as a u32.
bool encode_error(const Frame& request, uint32_t err, std::vector<uint8_t>* out);
/// A notice of a reply of `length` bytes in the region, answering `request`.
bool encode_notice(const Frame& request, uint32_t length, uint8_t out[kHeaderLen + kNoticeLen]);
/// The reply length a decoded notice carries (its payload is kNoticeLen bytes,
/// which decode() checked).
uint32_t notice_length(const Frame& notice);

/// The errno an error frame carries (EPROTO when its payload is not 4 bytes).
int error_of(const Frame& frame);

}  // namespace tallix::platform::frame

#endif
