// Numbers as an operator reads them: 1234567 as "1.23M", 25e9 b/s as "25G",
// 1 VLAN and 3 VLANs.
#ifndef TALLIX_SHELL_UNITS_H
#define TALLIX_SHELL_UNITS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace tallix::shell {

// Three significant digits and an SI suffix (k, M, G, T, P, E); values
// below 1000 exactly.
std::string human(uint64_t value);
// A port speed: "10G", "100M", "1.5G".
std::string human_speed(uint64_t bits_per_second);
// A share in percent with one decimal ("12.5%"); "-" when the whole is 0.
std::string percent(uint64_t part, uint64_t whole);
// A count and what it counts, singular or plural: "1 interface", "3 interfaces".
std::string counted(size_t n, const char* one, const char* many);

}  // namespace tallix::shell

#endif
