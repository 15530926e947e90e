// A flow's packets over one step of the clock. A flow's rate is kept as
// packets per nanosecond in fixed point (kCreditBits bits of fraction), so a
// step of dt_ns adds rate * dt_ns to the flow's credit: the whole packets
// are what stands above the fraction bits, and the fraction carries over to
// the next step. A step is a multiply and a shift, with no division.
//
// The product needs up to 128 bits (a fast flow over a clock jump of
// years). Where the compiler has a 128-bit integer it does the work; not
// every host's has one (32-bit hosts have none), so there it is worked in
// 64-bit halves from 32-bit partial products.
#ifndef TALLIX_SIM_PACKET_CREDIT_H
#define TALLIX_SIM_PACKET_CREDIT_H

#include <cstdint>

namespace tallix::sim {

// 48 bits of fraction: a rate is exact to 4 millionths of a packet per
// second, and the fastest line (1.6 Tb/s of 64-byte frames, about 3.1
// packets per ns) still leaves 14 bits of whole packets per ns.
inline constexpr unsigned kCreditBits = 48;
inline constexpr uint64_t kOnePacket = uint64_t{1} << kCreditBits;

// The rate in fixed point of `pps` packets per second, to the nearest step.
constexpr uint64_t per_ns_of(double pps) {
  const double v = pps * static_cast<double>(kOnePacket) / 1e9;
  return v <= 0 ? 0 : static_cast<uint64_t>(v + 0.5);
}

namespace credit_detail {
// credit + per_ns * dt_ns worked in 64-bit halves; the same result as the
// 128-bit form on every input.
constexpr uint64_t whole_packets_halves(uint64_t& credit, uint64_t per_ns, uint64_t dt_ns) {
  const uint64_t a0 = per_ns & 0xFFFFFFFFu, a1 = per_ns >> 32;
  const uint64_t b0 = dt_ns & 0xFFFFFFFFu, b1 = dt_ns >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  uint64_t lo = (mid << 32) | (p00 & 0xFFFFFFFFu);
  uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
  lo += credit;
  hi += lo < credit ? 1 : 0;
  credit = lo & (kOnePacket - 1);
  return (hi << (64 - kCreditBits)) | (lo >> kCreditBits);
}
}  // namespace credit_detail

// Adds per_ns * dt_ns to credit (below kOnePacket) and returns the whole
// packets in it, modulo 2^64 as the counters wrap; credit keeps the rest,
// again below kOnePacket.
constexpr uint64_t whole_packets(uint64_t& credit, uint64_t per_ns, uint64_t dt_ns) {
#ifdef __SIZEOF_INT128__
  __extension__ using Wide = unsigned __int128;
  const Wide sum = static_cast<Wide>(per_ns) * dt_ns + credit;
  credit = static_cast<uint64_t>(sum) & (kOnePacket - 1);
  return static_cast<uint64_t>(sum >> kCreditBits);
#else
  return credit_detail::whole_packets_halves(credit, per_ns, dt_ns);
#endif
}

}  // namespace tallix::sim

#endif
