// The C face of opening a switch (tallix_frontend/switch.h), over the same
// open_switch() the programs use.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "tallix_frontend/switch.h"
#include "tallix_frontend/switch_access.h"
#include "tallix_platform/ports.h"
#include "tallix_platform/xport_service.h"
#include "tallix_platform/xport_socket.h"

struct TallixSwitch {
  bool embedded = false;
};

namespace {

using tallix::frontend::SwitchAccess;
using tallix::frontend::SwitchOptions;

// The one switch of the process and how many opens hold it.
struct Held {
  std::mutex mutex;
  std::unique_ptr<SwitchAccess> access;
  std::string key;  // "embedded", or the daemon's run directory
  size_t opens = 0;
};

Held& held() {
  static Held h;
  return h;
}

void put_why(char* why, size_t why_len, const std::string& text) {
  if (why == nullptr || why_len == 0) return;
  const size_t n = text.size() < why_len - 1 ? text.size() : why_len - 1;
  std::memcpy(why, text.data(), n);
  why[n] = '\0';
}

int open_held(const std::string& key, const SwitchOptions& options, uint32_t handle, int fail_code,
              TallixSwitch** out, char* why, size_t why_len) {
  try {
    Held& h = held();
    const std::lock_guard<std::mutex> lock(h.mutex);
    if (h.opens > 0 && h.key != key) {
      put_why(why, why_len,
              "this process already has a switch open (" + h.access->description() +
                  "): close it before opening another");
      return EBUSY;
    }
    auto sw = std::make_unique<TallixSwitch>();
    sw->embedded = !options.daemon;
    if (h.opens == 0) {
      std::string error;
      auto access = tallix::frontend::open_switch(options, handle, &error);
      if (access == nullptr) {
        put_why(why, why_len, error);
        return fail_code;
      }
      h.access = std::move(access);
      h.key = key;
    }
    ++h.opens;
    *out = sw.release();
    return 0;
  } catch (const std::bad_alloc&) {
    put_why(why, why_len, "out of memory");
    return ENOMEM;
  } catch (...) {
    put_why(why, why_len, "the switch could not be opened");
    return EIO;
  }
}

}  // namespace

extern "C" {

int tallix_switch_open_embedded(const char* chassis_file, int manual_clock, uint64_t seed, TallixSwitch** out,
                                char* why, size_t why_len) {
  SwitchOptions o;
  o.daemon = false;
  o.chassis_file = chassis_file != nullptr ? chassis_file : "";
  o.manual_clock = manual_clock != 0;
  o.seed = seed;
  // An embedded switch is held by one open at a time: its clock and state
  // are the opener's.
  const std::string key = "embedded";
  {
    Held& h = held();
    const std::lock_guard<std::mutex> lock(h.mutex);
    if (h.opens > 0) {
      put_why(why, why_len,
              "this process already has a switch open (" + h.access->description() +
                  "): close it before opening another");
      return EBUSY;
    }
  }
  return open_held(key, o, 0, ENOENT, out, why, why_len);
}

int tallix_switch_open_daemon(const char* run_dir, uint32_t handle, TallixSwitch** out, char* why,
                              size_t why_len) {
  SwitchOptions o;
  o.daemon = true;
  o.run_dir = run_dir != nullptr ? run_dir : "";
  // The ports are learned below, so that a failure keeps its errno.
  o.fetch_chassis_at_open = false;
  int code = ECONNREFUSED;
  const std::string key = o.run_dir.empty() ? std::string("default run directory") : o.run_dir;
  if (!o.run_dir.empty()) {
    std::string reason;
    if (!tallix::platform::xport_check_run_dir(o.run_dir, &reason)) code = ENOTDIR;
  }
  TallixSwitch* sw = nullptr;
  if (const int rc = open_held(key, o, handle, code, &sw, why, why_len); rc != 0) return rc;
  if (const uint32_t rc = ifidx_port_learn(); rc != 0) {
    tallix_switch_close(sw);
    try {
      put_why(why, why_len,
              "no tallix-statsd answers in " + key + ": " + std::strerror(static_cast<int>(rc)));
    } catch (...) {
      put_why(why, why_len, "no tallix-statsd answers");
    }
    return static_cast<int>(rc);
  }
  *out = sw;
  return 0;
}

void tallix_switch_close(TallixSwitch* sw) {
  if (sw == nullptr) return;
  const std::unique_ptr<TallixSwitch> owned(sw);
  Held& h = held();
  const std::lock_guard<std::mutex> lock(h.mutex);
  if (h.opens == 0 || --h.opens > 0) return;
  const bool embedded = h.access->embedded();
  h.access.reset();
  h.key.clear();
  if (!embedded) tallix::platform::xport_use_inproc();
}

int tallix_switch_advance(TallixSwitch* sw, uint32_t handle, uint64_t ns) {
  if (sw == nullptr) return EINVAL;
  try {
    Held& h = held();
    const std::lock_guard<std::mutex> lock(h.mutex);
    if (h.access == nullptr) return EBADF;
    h.access->advance(handle, std::chrono::nanoseconds(static_cast<int64_t>(ns)));
    return 0;
  } catch (...) {
    return EIO;
  }
}

void tallix_switch_set_wait_unit(uint64_t unit_us) {
  tallix::platform::xport_set_wait_unit(
      std::chrono::microseconds(unit_us == 0 ? 100000 : static_cast<int64_t>(unit_us)));
}

}  // extern "C"
