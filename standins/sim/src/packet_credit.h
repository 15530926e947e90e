// A flow's packets over one step of the clock: pps_milli * dt_ns
// packet-nanoseconds (packets per 1000 s times nanoseconds) make one packet
// every 10^12, and what is left below a whole packet carries over to the
// next step as credit.
//
// The product needs up to 128 bits (a fast flow over a clock jump of
// years), and not every host's compiler has a 128-bit integer (32-bit
// hosts have none), so the rare wide case is worked in two 64-bit halves.
#ifndef TALLIX_SIM_PACKET_CREDIT_H
#define TALLIX_SIM_PACKET_CREDIT_H

#include <cstdint>

namespace tallix::sim {

inline constexpr uint64_t kPacketCredit = 1'000'000'000'000ull;  // 1000 s * 10^9 ns

// Adds pps_milli * dt_ns to credit (below kPacketCredit) and returns the
// whole packets in it, modulo 2^64 as the counters wrap; credit keeps the
// rest, again below kPacketCredit.
constexpr uint64_t whole_packets(uint64_t& credit, uint64_t pps_milli, uint64_t dt_ns) {
  uint64_t step = 0, sum = 0;
  // Usually the step fits 64 bits, and a division by a constant becomes a
  // multiplication.
  if (!__builtin_mul_overflow(pps_milli, dt_ns, &step) && !__builtin_add_overflow(credit, step, &sum)) {
    credit = sum % kPacketCredit;
    return sum / kPacketCredit;
  }
  // credit + pps_milli * dt_ns as hi:lo, from 32-bit partial products.
  const uint64_t a0 = pps_milli & 0xFFFFFFFFu, a1 = pps_milli >> 32;
  const uint64_t b0 = dt_ns & 0xFFFFFFFFu, b1 = dt_ns >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  uint64_t lo = (mid << 32) | (p00 & 0xFFFFFFFFu);
  uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
  lo += credit;
  hi += lo < credit ? 1 : 0;
  // Long division by the constant, one bit at a time; the remainder stays
  // below 2 * 10^12, so it never overflows.
  uint64_t quotient = 0, rest = 0;
  for (int bit = 127; bit >= 0; --bit) {
    const uint64_t next = bit >= 64 ? (hi >> (bit - 64)) & 1u : (lo >> bit) & 1u;
    rest = (rest << 1) | next;
    quotient <<= 1;
    if (rest >= kPacketCredit) {
      rest -= kPacketCredit;
      quotient |= 1u;
    }
  }
  credit = rest;
  return quotient;
}

}  // namespace tallix::sim

#endif
