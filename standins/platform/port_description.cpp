// Port descriptions: the rule of what one may be, their bytes, and asking
// and setting them on the switch, for C++ and C callers.
#include "tallix_platform/port_description.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "control_exchange.h"
#include "tallix_platform/ifidx.h"
#include "tallix_platform/ports.h"
#include "wire/be.h"
#include "wire/control_messages.h"

namespace tallix::platform {

// Keeps one rule for description text, at most kDescriptionMax printable ASCII characters, and
// applies it both to text about to be sent and to text received. Fetching sends a command through
// control_exchange and decodes the reply; setting checks the text, then sends it behind a fixed
// header. The extern "C" functions wrap these two, copying results into fixed-size buffers. No
// state is held between calls.
static_assert(kDescriptionMax == IFIDX_DESCRIPTION_MAX, "one longest description");
static_assert(kDescriptionMax <= 255, "a description entry's length is one byte");

namespace {

constexpr size_t kEntryFixedLen = 4 + 1;  // if_index, text_len

}  // namespace

// An empty result means the text is acceptable, and empty text is. Positions count from 1: a tab
// after one letter is reported as 0x09 at character 2.
std::string description_fault(std::string_view text) {
  char why[96];
  if (text.size() > kDescriptionMax) {
    std::snprintf(why, sizeof why, "is %zu characters long; at most %zu", text.size(), kDescriptionMax);
    return why;
  }
  for (size_t k = 0; k < text.size(); ++k) {
    // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and be
    // reported as control characters.
    const auto c = static_cast<unsigned char>(text[k]);
    if (c >= 0x20 && c <= 0x7E) continue;
    std::snprintf(why, sizeof why, "has %s (0x%02x) at character %zu",
                  c < 0x80 ? "a control character" : "a byte that is not ASCII", c, k + 1);
    return why;
  }
  return "";
}

std::string encode_port_descriptions(const std::vector<PortDescription>& descriptions) {
  std::string out;
  out.reserve(descriptions.size() * kEntryFixedLen);
  for (const PortDescription& d : descriptions) {
    uint8_t fixed[kEntryFixedLen];
    // Text over the limit is cut here, not refused, so its length fits the single byte; the
    // character rule is not checked.
    const size_t n = d.text.size() < kDescriptionMax ? d.text.size() : kDescriptionMax;
    wire::store_u32(fixed, d.if_index);
    fixed[4] = static_cast<uint8_t>(n);
    out.append(reinterpret_cast<const char*>(fixed), sizeof fixed);
    out.append(d.text, 0, n);
  }
  return out;
}

// All or nothing: *out is replaced only once every entry has passed, so a false return leaves it
// as it was. An entry with six characters takes 5 + 6 = 11 bytes, so the next starts at offset 11;
// an entry cut short fails the bounds checks. Zero bytes decode to an empty list.
bool decode_port_descriptions(const uint8_t* entries, size_t size, std::vector<PortDescription>* out) {
  const wire::ByteView in(entries, size);
  std::vector<PortDescription> got;
  for (size_t at = 0; at < size;) {
    PortDescription d;
    uint8_t len = 0;
    if (!in.u32(at, &d.if_index) || !in.u8(at + 4, &len) || !in.has(at + kEntryFixedLen, len)) return false;
    d.text.assign(reinterpret_cast<const char*>(in.data() + at + kEntryFixedLen), len);
    if (!description_fault(d.text).empty()) return false;
    at += kEntryFixedLen + len;
    got.push_back(std::move(d));
  }
  *out = std::move(got);
  return true;
}

int fetch_port_descriptions(std::vector<PortDescription>* out) {
  uint8_t request[wire::control::kCommandLen];
  wire::store_u32(request + wire::control::kCommandOff, wire::control::kDescriptions);
  std::string text;
  if (int rc = control_exchange(request, sizeof request, &text); rc != 0) return rc;
  if (!decode_port_descriptions(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out))
    return EBADMSG;
  return 0;
}

int set_port_description(uint32_t if_index, std::string_view text, std::string* why) {
  // Must come before the copy below: it limits the text to kDescriptionMax bytes, which is all the
  // room the request has after its header.
  if (std::string fault = description_fault(text); !fault.empty()) {
    if (why) *why = "a description " + fault;
    return EINVAL;
  }
  namespace sd = wire::control::set_description;
  uint8_t request[sd::kHeaderLen + kDescriptionMax];
  wire::store_u32(request + wire::control::kCommandOff, wire::control::kSetDescription);
  wire::store_u32(request + sd::kIfIndexOff, if_index);
  wire::store_u32(request + sd::kTextLenOff, static_cast<uint32_t>(text.size()));
  std::memcpy(request + sd::kHeaderLen, text.data(), text.size());
  std::string reply;
  const int rc = control_exchange(request, static_cast<uint32_t>(sd::kHeaderLen + text.size()), &reply);
  // On failure the reply text serves as the reason, less its trailing newlines; on success *why is
  // left alone.
  if (rc != 0) {
    while (!reply.empty() && reply.back() == '\n') reply.pop_back();
    if (why) *why = std::move(reply);
  }
  return rc;
}

}  // namespace tallix::platform

namespace {

void copy_text(const std::string& text, char* to, size_t room) {
  if (to == nullptr || room == 0) return;
  const size_t n = text.size() < room - 1 ? text.size() : room - 1;
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

}  // namespace

extern "C" {

// *count may exceed room; the entries that fit are written in the order of the reply. On an error
// neither output is touched.
uint32_t ifidx_port_descriptions(IfidxPortDescription* descriptions, size_t room, size_t* count) {
  if (count == nullptr || (descriptions == nullptr && room != 0))
    return tallix::platform::kIfidxErrBadArgument;
  std::vector<tallix::platform::PortDescription> got;
  if (int rc = tallix::platform::fetch_port_descriptions(&got); rc != 0) return static_cast<uint32_t>(rc);
  for (size_t i = 0; i < room && i < got.size(); ++i) {
    std::memset(&descriptions[i], 0, sizeof descriptions[i]);
    descriptions[i].if_index = got[i].if_index;
    copy_text(got[i].text, descriptions[i].text, sizeof descriptions[i].text);
  }
  *count = got.size();
  return 0;
}

uint32_t ifidx_port_describe(uint32_t if_index, const char* text, char* why, size_t why_size) {
  copy_text("", why, why_size);
  std::string reason;
  // Null text is treated as an empty description, which passes the rule and is sent.
  const int rc = tallix::platform::set_port_description(if_index, text != nullptr ? text : "", &reason);
  if (rc != 0) copy_text(reason, why, why_size);
  return static_cast<uint32_t>(rc);
}

}  // extern "C"
