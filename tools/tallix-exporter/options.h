// The exporter's command line.
#ifndef TALLIX_EXPORTER_OPTIONS_H
#define TALLIX_EXPORTER_OPTIONS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collectors.h"
#include "port_filter.h"
#include "tallix_frontend/command_line.h"
#include "tallix_frontend/switch_options.h"
#include "web_config.h"

namespace tallix::exporter {

inline constexpr int kDefaultPort = 9417;

struct Options {
  // A daemon (the default) or, with --embedded, the embedded switch, with
  // its --chassis and --seed.
  frontend::SwitchChoice source{/*daemon_by_default=*/true};
  // --web.listen-address (or --listen), each one given; none: 127.0.0.1
  // on the default port.
  struct Address {
    std::string host;
    int port = 0;
  };
  std::vector<Address> listen;
  // --web.telemetry-path: where the metrics are served.
  std::string telemetry_path = "/metrics";
  std::optional<std::vector<uint32_t>> vlans;  // --vlans, ascending, each once; nothing: walk the table
  std::chrono::seconds vlan_refresh{60};
  size_t max_connections = 64;
  // --collector.NAME, --no-collector.NAME, --collector.disable-defaults:
  // what they named (the last option for a collector wins), and the mask
  // they make once the command line is read.
  struct CollectorsNamed {
    bool disable_defaults = false;
    uint32_t on = 0, off = 0;
  } collectors_named;
  uint32_t collectors = default_collectors();
  // --collector.interfaces.include / .exclude: the ports served, by a
  // regular expression that matches anywhere in the name (anchor it with ^
  // and $); at most one of the two.
  PortFilter port_filter;
  // --openmetrics.created-samples: every counter's _created sample in
  // OpenMetrics answers (off by default: Prometheus stores each as a series
  // of its own).
  bool created_samples = false;
  // --web.config.file: TLS and basic authentication, read and checked
  // when the option is.
  std::optional<WebConfig> web;
  std::string web_config_file;
};

// The option table, setting *o as it reads.
frontend::CommandLine option_table(Options* o);

// Parses argv[1..argc-1]. Returns nothing and sets `*error` for a bad
// command line (--help and --version are parsed, and answered by main()).
std::optional<Options> parse_options(int argc, const char* const* argv, std::string* error);

// The addresses to serve on: those given, else the default one.
std::vector<Options::Address> listen_addresses(const Options& o);

// True when `path` can be the telemetry path: '/' and then letters,
// digits and / . _ - ~ only, not "/" alone (the landing page).
bool telemetry_path_ok(std::string_view path);

// "HOST:PORT" or "[IPV6]:PORT" into host and port (0-65535).
bool parse_listen(const std::string& text, std::string* host, int* port);

// The --help text.
std::string usage_text();

}  // namespace tallix::exporter

#endif
