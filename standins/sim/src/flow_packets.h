// A flow's packets as a function of time. A flow's rate is kept as packets
// per nanosecond in fixed point (kRateBits bits of fraction), so its whole
// packets from the service's start to t are rate * t shifted right by
// kRateBits: one multiply and one shift, no division, and no state that
// has to be carried from one look at the flow to the next.
//
// The product needs up to 128 bits (a fast flow late in a long clock).
// Where the compiler has a 128-bit integer it does the work; not every
// host's has one (32-bit hosts have none), so there it is worked in 64-bit
// halves from 32-bit partial products, which give the same result.
#ifndef TALLIX_SIM_FLOW_PACKETS_H
#define TALLIX_SIM_FLOW_PACKETS_H

#include <cstdint>

namespace tallix::sim {

// 48 bits of fraction: a rate is exact to 4 millionths of a packet per
// second, and the fastest line (1.6 Tb/s of 64-byte frames, about 3.1
// packets per ns) still leaves 14 bits of whole packets per ns.
inline constexpr unsigned kRateBits = 48;
inline constexpr uint64_t kOnePacket = uint64_t{1} << kRateBits;

// The rate in fixed point of `pps` packets per second, to the nearest step.
constexpr uint64_t per_ns_of(double pps) {
  const double v = pps * static_cast<double>(kOnePacket) / 1e9;
  if (!(v > 0)) return 0;
  // v is positive here and may lie past what llround returns: half up by hand.
  return v >= 1.8e19 ? ~uint64_t{0} : static_cast<uint64_t>(v + 0.5);  // NOLINT(bugprone-incorrect-roundings)
}

namespace packets_detail {
// per_ns * t_ns >> kRateBits, modulo 2^64, worked in 64-bit halves.
constexpr uint64_t packets_in_halves(uint64_t per_ns, uint64_t t_ns) {
  const uint64_t a0 = per_ns & 0xFFFFFFFFu, a1 = per_ns >> 32;
  const uint64_t b0 = t_ns & 0xFFFFFFFFu, b1 = t_ns >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  const uint64_t lo = (mid << 32) | (p00 & 0xFFFFFFFFu);
  const uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
  return (hi << (64 - kRateBits)) | (lo >> kRateBits);
}
}  // namespace packets_detail

// The whole packets a flow of `per_ns` sends in t_ns, modulo 2^64 as the
// counters wrap. Never smaller for a later t.
constexpr uint64_t packets_in(uint64_t per_ns, uint64_t t_ns) {
#ifdef __SIZEOF_INT128__
  __extension__ using Wide = unsigned __int128;
  return static_cast<uint64_t>((static_cast<Wide>(per_ns) * t_ns) >> kRateBits);
#else
  return packets_detail::packets_in_halves(per_ns, t_ns);
#endif
}

}  // namespace tallix::sim

#endif
