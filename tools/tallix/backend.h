// Where the counters come from: the embedded simulated switch (the default)
// or a running daemon reached over the socket transport.
#ifndef TALLIX_SHELL_BACKEND_H
#define TALLIX_SHELL_BACKEND_H

#include <cstdint>
#include <memory>
#include <string>

#include "pacer.h"

namespace tallix::shell {

struct BackendOptions {
  bool connect = false;
  std::string run_dir;       // --connect DIR; empty: the default run directory
  std::string chassis_file;  // the embedded switch's chassis
  bool manual_clock = false;  // the switch's clock moves only while the shell waits (a daemon's too, if it runs so)
  uint64_t seed = 1;
  uint32_t xport_handle = 1;  // the shell's transport endpoint
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual Pacer& pacer() = 0;
};

// Starts the embedded switch or connects; null with *error on failure.
std::unique_ptr<Backend> open_backend(const BackendOptions& options, std::string* error);

}  // namespace tallix::shell

#endif
