// The socket transport's frame decoder on arbitrary received messages: it
// reads only the bytes it is given, accepts a frame only when its header is
// whole, its magic, kind and flags are right and its payload length is the
// rest of the message, and the payload it points at lies inside the input.
// An accepted frame encodes back to the same bytes; a notice of a reply in
// the shared region is a reply of exactly its length field, never continued,
// and encodes back the same from the length it carries.
#include <cstdint>
#include <cstring>
#include <vector>

#include "tallix_platform/xport_frame.h"

namespace frame = tallix::platform::frame;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  frame::Frame f;
  const frame::DecodeStatus st = frame::decode(data, size, &f);
  if (frame::decode_status_name(st) == nullptr) __builtin_trap();
  if (st != frame::DecodeStatus::kOk) return 0;
  if (size < frame::kHeaderLen || size > frame::kMaxFrameLen) __builtin_trap();
  if (f.payload_len != size - frame::kHeaderLen) __builtin_trap();
  if (f.payload_len != 0 && (f.payload < data || f.payload + f.payload_len > data + size)) __builtin_trap();
  std::vector<uint8_t> again;
  if (!frame::encode(f, &again) || again.size() != size || std::memcmp(again.data(), data, size) != 0)
    __builtin_trap();
  if (f.kind == frame::Kind::kError) (void)frame::error_of(f);
  if (f.shared) {
    if (f.kind != frame::Kind::kReply || f.more || size != frame::kHeaderLen + frame::kNoticeLen)
      __builtin_trap();
    frame::Frame request;
    request.src = f.dst;
    request.dst = f.src;
    request.opcode = f.opcode;
    request.token = f.token;
    uint8_t notice[frame::kHeaderLen + frame::kNoticeLen];
    if (!frame::encode_notice(request, frame::notice_length(f), notice) ||
        std::memcmp(notice, data, size) != 0)
      __builtin_trap();
  }
  return 0;
}
