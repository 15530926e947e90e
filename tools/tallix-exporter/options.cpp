#include "options.h"

#include <charconv>
#include <string_view>

#include "tallix_frontend/command_line.h"
#include "tallix_frontend/vlan_list.h"

namespace tallix::exporter {

namespace {

template <typename T>
bool parse_number(std::string_view s, T min, T max, T* out) {
  T v{};
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || v < min || v > max) return false;
  *out = v;
  return true;
}

}  // namespace

bool parse_listen(const std::string& text, std::string* host, int* port) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string h = text.substr(0, colon);
  if (h.front() == '[') {
    if (h.size() < 3 || h.back() != ']') return false;
    h = h.substr(1, h.size() - 2);
  } else if (h.find(':') != std::string::npos) {
    return false;  // an IPv6 address needs its brackets
  }
  int p = 0;
  if (!parse_number<int>(std::string_view(text).substr(colon + 1), 0, 65535, &p)) return false;
  *host = h;
  *port = p;
  return true;
}

namespace {

struct Given {
  bool embedded = false;
  bool connect = false;
  bool disable_defaults = false;
  uint32_t enabled = 0, disabled = 0;  // collectors named, the last option for each wins
};

frontend::CommandLine option_table(Options* o, Given* given) {
  auto number = [](const char* name, const char* range, auto min, auto max, auto store) {
    return [=](std::string_view v, std::string* error) {
      decltype(min) n{};
      if (!parse_number(v, min, max, &n)) {
        *error = std::string(name) + " wants " + range + ", not '" + std::string(v) + "'";
        return false;
      }
      store(n);
      return true;
    };
  };
  frontend::CommandLine table;
  table
      .optional_value("connect", "DIR",
                      "talk to the statistics daemon whose run directory is DIR (the default;\n"
                      "DIR defaults to $TALLIX_RUN_DIR, else the transport's default run directory)",
                      [=](std::string_view v, std::string*) {
                        given->connect = true;
                        o->mode = Options::Switch::kConnect;
                        if (!v.empty()) o->run_dir = std::string(v);
                        return true;
                      })
      .flag("embedded", 0, "a demo: run a simulated switch inside the exporter, with made-up traffic",
            [=] {
              given->embedded = true;
              o->mode = Options::Switch::kEmbedded;
            })
      .value("chassis", 0, "FILE", "a value", "chassis description for the embedded switch",
             [=](std::string_view v, std::string*) {
               o->chassis_file = v;
               return true;
             })
      .value("listen", 0, "ADDR:PORT", "a value",
             "address to serve on (default 127.0.0.1:9417; port 0 picks a free one)",
             [=](std::string_view v, std::string* error) {
               if (!parse_listen(std::string(v), &o->host, &o->port)) {
                 *error = "--listen wants ADDR:PORT, not '" + std::string(v) + "'";
                 return false;
               }
               return true;
             })
      .value("vlans", 0, "LIST", "a value",
             "VLAN ids to export, e.g. 1,10-20, in any order (default: every VLAN\n"
             "of the service's table, found by walking it)",
             [=](std::string_view v, std::string* error) {
               frontend::VlanRanges ranges;
               std::string why;
               if (!frontend::parse_vlan_list(v, &ranges, &why)) {
                 *error = "--vlans: " + why;
                 return false;
               }
               o->vlans = frontend::vlan_ids(ranges);
               return true;
             })
      .value("vlan-refresh", 0, "SECONDS", "a value", "how often the VLAN table is walked again (default 60)",
             number("--vlan-refresh", "seconds from 1 to 86400", 1L, 86400L,
                    [=](long n) { o->vlan_refresh = std::chrono::seconds(n); }))
      .value("max-connections", 0, "N", "a value", "HTTP connections open at once (default 64)",
             number("--max-connections", "1 to 1024", size_t{1}, size_t{1024},
                    [=](size_t n) { o->max_connections = n; }))
      .flag("collector.disable-defaults", 0, "serve only the collectors named with --collector.NAME",
            [=] { given->disable_defaults = true; });
  for (const CollectorInfo& c : collector_table()) {
    const uint32_t bit = c.bit;
    table.flag(("collector." + std::string(c.name)).c_str(), 0,
               (std::string("serve ") + c.help + (c.on_by_default ? " (on by default)" : " (off by default)"))
                   .c_str(),
               [=] {
                 given->enabled |= bit;
                 given->disabled &= ~bit;
               });
    table.flag(("no-collector." + std::string(c.name)).c_str(), 0,
               ("leave out what --collector." + std::string(c.name) + " serves").c_str(), [=] {
                 given->disabled |= bit;
                 given->enabled &= ~bit;
               });
  }
  table.flag("help", 'h', "this text", [=] { o->help = true; });
  return table;
}

}  // namespace

std::string usage_text() {
  Options o;
  Given given;
  return "usage: tallix-exporter [--connect [DIR] | --embedded [--chassis FILE]] [--listen ADDR:PORT]\n"
         "                       [--vlans LIST] [--vlan-refresh SECONDS] [--max-connections N]\n"
         "                       [--collector.NAME | --no-collector.NAME]...\n"
         "\n"
         "Serves the switch's interface and VLAN counters for Prometheus on GET /metrics.\n"
         "\n" +
         option_table(&o, &given).help();
}

std::optional<Options> parse_options(int argc, const char* const* argv, std::string* error) {
  Options o;
  Given given;
  if (!option_table(&o, &given).parse(argc, argv, error)) return std::nullopt;
  if (given.embedded && given.connect) {
    *error = "--embedded and --connect exclude each other";
    return std::nullopt;
  }
  o.collectors = ((given.disable_defaults ? 0 : default_collectors()) | given.enabled) & ~given.disabled;
  if (o.collectors == 0) {
    *error = "every collector is off: name one with --collector.NAME";
    return std::nullopt;
  }
  if (!o.chassis_file.empty() && o.mode != Options::Switch::kEmbedded) {
    *error = "--chassis is for the embedded switch (--embedded)";
    return std::nullopt;
  }
  return o;
}

}  // namespace tallix::exporter
