/*
 * Carries Ctrl-C from the signal handler to code that waits, through one process-wide flag. The
 * handler only sets the flag; sleeps and the transport layer look at it and give up with false or
 * EINTR. The flag stays up until clear_interrupt is called, so it must be lowered before the next
 * command or that command's first send fails too.
 */
#include "interrupt.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <thread>

#include "tallix_platform/xport_service.h"

namespace tallix::shell {

namespace {

// Atomic because the signal handler writes it while ordinary code reads it.
std::atomic<bool> g_interrupted{false};

extern "C" void on_sigint(int) { g_interrupted.store(true); }

namespace p = tallix::platform;

constexpr std::chrono::microseconds kSlice{20000};

class InterruptibleBackend final : public p::XportBackend {
 public:
  // `owned` null: over the in-process backend.
  explicit InterruptibleBackend(std::unique_ptr<p::XportBackend> owned)
      : owned_(std::move(owned)),
        inner_(owned_ ? *owned_ : p::xport_inproc_backend()),
        sliced_(owned_ == nullptr) {}
  int send(uint32_t handle, const XportAddress& to, uint32_t opcode, const uint8_t* payload, uint32_t length,
           uint32_t* token) override {
    // Checked before the request goes out, so an interrupted command leaves no new exchange
    // waiting for a reply.
    if (interrupted()) return EINTR;
    return inner_.send(handle, to, opcode, payload, length, token);
  }
  int recv(uint32_t handle, uint32_t token, std::chrono::microseconds wait, p::ReplyBuffer* reply) override {
    while (true) {
      if (interrupted()) {
        // Collect a reply that is already there, so that nothing is left behind.
        p::ReplyBuffer late;
        (void)inner_.recv(handle, token, std::chrono::microseconds(0), &late);
        return EINTR;
      }
      if (!sliced_) {
        const int rc = inner_.recv(handle, token, wait, reply);
        // Another signal than Ctrl-C: the exchange stays; wait on.
        if (rc == EINTR && !interrupted()) continue;
        if (rc == EINTR) {
          p::ReplyBuffer late;
          (void)inner_.recv(handle, token, std::chrono::microseconds(0), &late);
        }
        return rc;
      }
      // A wait of 50 ms becomes slices of 20, 20 and 10 ms, with the flag looked at before each. A
      // timeout is passed on only after the last slice; a reply or another error ends the wait at
      // once.
      const auto slice = wait < kSlice ? wait : kSlice;
      const int rc = inner_.recv(handle, token, slice, reply);
      if (rc != ETIMEDOUT || wait <= slice) return rc;
      wait -= slice;
    }
  }
  void sent_dropped(uint32_t handle, uint32_t token) override { inner_.sent_dropped(handle, token); }
  void reset() override { inner_.reset(); }
  uint64_t daemon_epoch() const override { return inner_.daemon_epoch(); }

 private:
  // Must be declared before inner_, which is bound to what it holds: members are initialised in
  // declaration order.
  std::unique_ptr<p::XportBackend> owned_;
  p::XportBackend& inner_;
  const bool sliced_;
};

}  // namespace

void install_interrupt_handler() {
  struct sigaction sa = {};
  sa.sa_handler = on_sigint;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocking read returns EINTR
  sigaction(SIGINT, &sa, nullptr);
}

bool interrupted() { return g_interrupted.load(); }
void raise_interrupt() { g_interrupted.store(true); }
void clear_interrupt() { g_interrupted.store(false); }

// Sleeps in steps of at most 10 ms to notice the flag soon, against a steady clock that changes of
// the wall time do not move. A zero or negative d returns true at once unless the flag is already
// up.
bool sleep_interruptible(std::chrono::nanoseconds d) {
  const auto end = std::chrono::steady_clock::now() + d;
  while (!interrupted()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    const auto left = end - now;
    std::this_thread::sleep_for(left < std::chrono::milliseconds(10)
                                    ? left
                                    : std::chrono::nanoseconds(std::chrono::milliseconds(10)));
  }
  return false;
}

void interrupt_transport() {
  p::xport_set_backend(std::make_unique<InterruptibleBackend>(p::xport_take_backend()));
}

}  // namespace tallix::shell
