// Encoding and decoding of the socket backend's frames.
#include "tallix_platform/xport_frame.h"

#include <cerrno>
#include <cstring>

#include "wire/be.h"

namespace tallix::platform::frame {

namespace {
// The magic fills bytes 0 to 3. Each address is a node word followed by a service word, so dst
// starts at 8 + 8 = 16.
constexpr size_t kKindOff = 4, kFlagsOff = 6, kSrcOff = 8, kDstOff = 16, kOpcodeOff = 24, kTokenOff = 28,
                 kLenOff = 32;
}

DecodeStatus decode(const uint8_t* data, size_t len, Frame* out) {
  Frame f;
  const DecodeStatus st = decode_header(data, len, &f);
  if (st != DecodeStatus::kOk) return st;
  // Nothing is copied: the payload points into data and is valid only as long as those bytes are.
  f.payload = data + kHeaderLen;
  *out = f;
  return DecodeStatus::kOk;
}

// Here len is the length of the whole message, though only its header bytes are read. The payload
// pointer stays null for the caller to set, and *out is written only on success.
DecodeStatus decode_header(const uint8_t* data, size_t len, Frame* out) {
  if (data == nullptr || len < kHeaderLen) return DecodeStatus::kShort;
  if (len > kMaxFrameLen) return DecodeStatus::kTooLarge;
  if (wire::load_u32(data) != kMagic) return DecodeStatus::kBadMagic;
  const uint16_t kind = wire::load_u16(data + kKindOff);
  if (kind < 1 || kind > 3) return DecodeStatus::kBadKind;
  const uint16_t flags = wire::load_u16(data + kFlagsOff);
  // Flags are compared whole, not bit by bit, so two of them together are refused even on the
  // right kind.
  if (flags != 0 &&
      !((flags == kFlagMore || flags == kFlagShared) && kind == static_cast<uint16_t>(Kind::kReply)) &&
      !((flags == kFlagHandoff || flags == kFlagCpu) && kind == static_cast<uint16_t>(Kind::kRequest)))
    return DecodeStatus::kBadFlags;
  const uint32_t payload_len = wire::load_u32(data + kLenOff);
  // The first check guarantees len >= kHeaderLen, so this cannot wrap; a 10-byte payload needs len
  // to be exactly kHeaderLen + 10.
  if (payload_len != len - kHeaderLen) return DecodeStatus::kBadLength;
  if (flags == kFlagShared && payload_len != kNoticeLen) return DecodeStatus::kBadLength;
  Frame f;
  f.kind = static_cast<Kind>(kind);
  f.src = XportAddress{wire::load_u32(data + kSrcOff), wire::load_u32(data + kSrcOff + 4)};
  f.dst = XportAddress{wire::load_u32(data + kDstOff), wire::load_u32(data + kDstOff + 4)};
  f.opcode = wire::load_u32(data + kOpcodeOff);
  f.token = wire::load_u32(data + kTokenOff);
  f.more = flags == kFlagMore;
  f.shared = flags == kFlagShared;
  f.handoff = flags == kFlagHandoff;
  f.cpu = flags == kFlagCpu;
  f.payload = nullptr;
  f.payload_len = payload_len;
  *out = f;
  return DecodeStatus::kOk;
}

const char* decode_status_name(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::kOk: return "ok";
    case DecodeStatus::kShort: return "shorter than a frame header";
    case DecodeStatus::kBadMagic: return "bad magic";
    case DecodeStatus::kBadKind: return "unknown kind";
    case DecodeStatus::kBadFlags: return "unknown flags";
    case DecodeStatus::kBadLength: return "payload length disagrees with the message";
    case DecodeStatus::kTooLarge: return "frame too large";
  }
  return "?";
}

// Needs kHeaderLen writable bytes at p. Every check comes before the first store, so a refused
// frame leaves p untouched. The payload is checked but not written.
bool encode_header(const Frame& frame, uint8_t* p) {
  if (frame.payload_len > kMaxPayloadLen || (frame.payload == nullptr && frame.payload_len != 0))
    return false;
  if ((frame.more || frame.shared) && frame.kind != Kind::kReply) return false;
  if (frame.more && frame.shared) return false;
  if (frame.shared && frame.payload_len != kNoticeLen) return false;
  if ((frame.handoff || frame.cpu) && frame.kind != Kind::kRequest) return false;
  if (frame.handoff && frame.cpu) return false;
  wire::store_u32(p, kMagic);
  wire::store_u16(p + kKindOff, static_cast<uint16_t>(frame.kind));
  // The checks above let at most one of these through, so the order of the tests does not matter.
  wire::store_u16(p + kFlagsOff, frame.more      ? kFlagMore
                                 : frame.shared  ? kFlagShared
                                 : frame.handoff ? kFlagHandoff
                                 : frame.cpu     ? kFlagCpu
                                                 : 0);
  wire::store_u32(p + kSrcOff, frame.src.node);
  wire::store_u32(p + kSrcOff + 4, frame.src.service);
  wire::store_u32(p + kDstOff, frame.dst.node);
  wire::store_u32(p + kDstOff + 4, frame.dst.service);
  wire::store_u32(p + kOpcodeOff, frame.opcode);
  wire::store_u32(p + kTokenOff, frame.token);
  wire::store_u32(p + kLenOff, frame.payload_len);
  return true;
}

// Appends to *out, so several frames can follow one another in it; a refused frame adds nothing.
bool encode(const Frame& frame, std::vector<uint8_t>* out) {
  uint8_t header[kHeaderLen];
  if (!encode_header(frame, header)) return false;
  out->insert(out->end(), header, header + kHeaderLen);
  if (frame.payload_len != 0) out->insert(out->end(), frame.payload, frame.payload + frame.payload_len);
  return true;
}

// The addresses swap so the answer goes back to the asker, and the token is carried over
// unchanged. Flags and payload are left to the caller.
Frame answer_to(const Frame& request, Kind kind) {
  Frame f;
  f.kind = kind;
  f.src = request.dst;
  f.dst = request.src;
  f.opcode = request.opcode;
  f.token = request.token;
  return f;
}

bool encode_error(const Frame& request, uint32_t err, std::vector<uint8_t>* out) {
  uint8_t code[4];
  wire::store_u32(code, err);
  Frame f = answer_to(request, Kind::kError);
  // Pointing at a local is fine here: encode copies the bytes before this function returns.
  f.payload = code;
  f.payload_len = 4;
  return encode(f, out);
}

bool encode_notice(const Frame& request, uint32_t length, uint8_t out[kHeaderLen + kNoticeLen]) {
  uint8_t len[kNoticeLen];
  wire::store_u32(len, length);
  Frame f = answer_to(request, Kind::kReply);
  f.shared = true;
  // This only satisfies the payload check in encode_header, which writes no payload; the length is
  // therefore stored again behind the header below.
  f.payload = len;
  f.payload_len = kNoticeLen;
  if (!encode_header(f, out)) return false;
  wire::store_u32(out + kHeaderLen, length);
  return true;
}

// The payload must already be set: a frame straight from decode_header has a null one.
uint32_t notice_length(const Frame& notice) { return wire::load_u32(notice.payload); }

int error_of(const Frame& frame) {
  if (frame.payload_len != 4) return EPROTO;
  const uint32_t err = wire::load_u32(frame.payload);
  // Only 1 to 4095 pass as an errno; 0 or 4096 becomes EPROTO, so an error frame never reads as
  // success.
  return err != 0 && err < 4096 ? static_cast<int>(err) : EPROTO;
}

}  // namespace tallix::platform::frame
