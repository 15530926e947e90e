/// @file
/// Port descriptions: the label an operator gives a port ("to spine1 e49"),
/// kept by the switch and read and set through the platform, as the ports'
/// states are. A description is at most kDescriptionMax printable ASCII
/// characters (space to '~'); an empty one is none.
///
/// The switch's descriptions (the control request "descriptions") answer,
/// as the reply's text, one entry a port, in the chassis' order, big-endian:
///
///     u32 if_index | u8 text_len | text_len bytes
#ifndef TALLIX_PLATFORM_PORT_DESCRIPTION_H
#define TALLIX_PLATFORM_PORT_DESCRIPTION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallix::platform {

inline constexpr size_t kDescriptionMax = 64;  ///< characters of a description at most

/// One port's description.
struct PortDescription {
  uint32_t if_index = 0;  ///< the port
  std::string text;  ///< empty: none
};

/// Why `text` cannot be a description ("is 65 characters long; at most
/// 64", "has a control character (0x09) at character 3", "has a byte that
/// is not ASCII (0xc3) at character 1"), or an empty string when it can.
std::string description_fault(std::string_view text);

/// The description entries of `descriptions` (each text as given: check it first).
std::string encode_port_descriptions(const std::vector<PortDescription>& descriptions);
/// The entries of `size` bytes; false when malformed or a text is no
/// description (*out untouched).
bool decode_port_descriptions(const uint8_t* entries, size_t size, std::vector<PortDescription>* out);

/// Every port's description, asked of the switch now (with either
/// transport), in the chassis' order: 0, an errno of the transport, the
/// switch's status, or EBADMSG for a reply that does not parse. Safe from
/// several threads.
int fetch_port_descriptions(std::vector<PortDescription>* out);

/// Sets the description of the port `if_index` to `text` (empty: removes
/// it). 0; EINVAL with description_fault's reason in *why (when not null)
/// for a text that is no description, checked before anything is sent; the
/// switch's refusal (ENOENT for a port it does not have) with its reason in
/// *why; an errno of the transport; or EBADMSG. Safe from several threads.
int set_port_description(uint32_t if_index, std::string_view text, std::string* why = nullptr);

}  // namespace tallix::platform

#endif
