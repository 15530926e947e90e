// A simulated service with a manual clock and ways to put raw requests to
// it, for the tests of the service itself.
#ifndef TALLIX_TESTS_SIM_SERVICE_FIXTURE_H
#define TALLIX_TESTS_SIM_SERVICE_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "intf_requests.h"
#include "raw.h"
#include "tallix_sim/service.h"
#include "wire/diag_messages.h"
#include "wire/messages.h"

namespace tallix::test {

namespace sim = tallix::sim;
namespace wire = tallix::wire;
namespace r = tallix::wire::rec;

// The number packs the type in the top byte, the slot in the next and the port in the low 16 bits:
// 0x1A020030 is type 0x1A, slot 2, port 0x30 = 48.
inline constexpr uint32_t kEth1_1 = 0x1A010001, kEth1_5 = 0x1A010005, kEth2_48 = 0x1A020030,
                          kPo7 = 0x22000007;
inline constexpr uint32_t kENOENT = 2, kEINVAL = 22, kEMSGSIZE = 90, kENOTSUP = 95;

// b with the u32 at off replaced, or cut to n bytes.
inline Bytes with(Bytes b, size_t off, uint32_t v) {
  // b came in by value, so a shared request such as kGet stays as it was; the four bytes from off
  // must lie inside it.
  wire::store_u32(b.data() + off, v);
  return b;
}
inline Bytes cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}
inline const Bytes kGet = intf_counter_request(1, 0, {kEth1_1});

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() {
    sim::SimConfig c;
    c.manual_clock = true;
    std::string error;
    svc = sim::Service::create(c, &error);
  }
  Bytes get_intf(std::vector<uint32_t> ids, uint8_t flag = 0) {
    // The optional is dereferenced at once, so this is for requests the service answers, if only
    // with an error.
    return *ask(*svc, TALLIX_OPC_GET_INTF_COUNTERS, intf_counter_request(1, flag, ids));
  }
  // Copies record i, from its own offset up to where record i + 1 would begin; i must be below the
  // number of records in the reply.
  static Bytes record(const Bytes& reply, size_t i) {
    return Bytes(reply.begin() + static_cast<long>(wire::reply::record_off(i)),
                 reply.begin() + static_cast<long>(wire::reply::record_off(i + 1)));
  }
  static uint64_t slot(const Bytes& rec, size_t n) { return be64(rec, r::counter_off(n)); }
  std::string history(uint32_t selector) {
    // Starts as a failure, so a status that was never filled in cannot pass for 0.
    uint32_t status = 1;
    auto reply = ask(*svc, wire::diag::kOpcHistory, history_request(541, selector, 0));
    std::string text = reply_text(*reply, &status);
    EXPECT_EQ(status, 0u);
    return text;
  }
  std::unique_ptr<sim::Service> svc;
};

}  // namespace tallix::test

#endif
