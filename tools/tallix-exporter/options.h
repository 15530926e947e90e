// The exporter's command line.
#ifndef TALLIX_EXPORTER_OPTIONS_H
#define TALLIX_EXPORTER_OPTIONS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collectors.h"

namespace tallix::exporter {

inline constexpr int kDefaultPort = 9417;

struct Options {
  enum class Switch { kEmbedded, kConnect };
  Switch mode = Switch::kConnect;
  std::string chassis_file;  // --chassis, embedded switch only
  std::optional<std::string> run_dir;  // --connect DIR; nothing: the default run directory
  std::string host = "127.0.0.1";
  int port = kDefaultPort;
  std::optional<std::vector<uint32_t>> vlans;  // --vlans, ascending, each once; nothing: walk the table
  std::chrono::seconds vlan_refresh{60};
  size_t max_connections = 64;
  uint32_t collectors = default_collectors();  // --collector.NAME, --no-collector.NAME
  bool help = false;
};

// Parses argv[1..argc-1]. Returns nothing and sets `*error` for a bad
// command line.
std::optional<Options> parse_options(int argc, const char* const* argv, std::string* error);

// "HOST:PORT" or "[IPV6]:PORT" into host and port (0-65535).
bool parse_listen(const std::string& text, std::string* host, int* port);

// The --help text.
std::string usage_text();

}  // namespace tallix::exporter

#endif
