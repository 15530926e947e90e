#include "options.h"

#include <charconv>
#include <string_view>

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

const char* usage_text() {
  return "usage: tallix-exporter [--connect [DIR] | --embedded [--chassis FILE]] [--listen ADDR:PORT]\n"
         "                       [--vlans LIST] [--vlan-refresh SECONDS] [--max-connections N]\n"
         "\n"
         "Serves the switch's interface and VLAN counters for Prometheus on GET /metrics.\n"
         "\n"
         "  --connect [DIR]       talk to the statistics daemon whose run directory is DIR (the default;\n"
         "                        DIR defaults to $TALLIX_RUN_DIR, else the transport's default run directory)\n"
         "  --embedded            a demo: run a simulated switch inside the exporter, with made-up traffic\n"
         "  --chassis FILE        chassis description for the embedded switch\n"
         "  --listen ADDR:PORT    address to serve on (default 127.0.0.1:9417; port 0 picks a free one)\n"
         "  --vlans LIST          VLAN ids to export, e.g. 1,10-20 (default: every VLAN of the service's\n"
         "                        table, found by walking it)\n"
         "  --vlan-refresh SECONDS  how often the VLAN table is walked again (default 60)\n"
         "  --max-connections N   HTTP connections open at once (default 64)\n"
         "  --help                this text\n";
}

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

std::optional<Options> parse_options(int argc, const char* const* argv, std::string* error) {
  Options o;
  bool embedded_given = false, connect_given = false;
  auto value = [&](int& i, const char* name) -> const char* {
    if (i + 1 >= argc) {
      *error = std::string(name) + " needs a value";
      return nullptr;
    }
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--embedded") {
      embedded_given = true;
      o.mode = Options::Switch::kEmbedded;
    } else if (a == "--connect") {
      connect_given = true;
      o.mode = Options::Switch::kConnect;
      if (i + 1 < argc && std::string_view(argv[i + 1]).substr(0, 2) != "--") o.run_dir = argv[++i];
    } else if (a == "--chassis") {
      const char* v = value(i, "--chassis");
      if (!v) return std::nullopt;
      o.chassis_file = v;
    } else if (a == "--listen") {
      const char* v = value(i, "--listen");
      if (!v) return std::nullopt;
      if (!parse_listen(v, &o.host, &o.port)) {
        *error = std::string("--listen wants ADDR:PORT, not '") + v + "'";
        return std::nullopt;
      }
    } else if (a == "--vlans") {
      const char* v = value(i, "--vlans");
      if (!v) return std::nullopt;
      frontend::VlanRanges ranges;
      std::string why;
      if (!frontend::parse_vlan_list(v, &ranges, &why)) {
        *error = "--vlans: " + why;
        return std::nullopt;
      }
      o.vlans = frontend::vlan_ids(ranges);
    } else if (a == "--vlan-refresh") {
      const char* v = value(i, "--vlan-refresh");
      if (!v) return std::nullopt;
      long s = 0;
      if (!parse_number<long>(v, 1, 86400, &s)) {
        *error = std::string("--vlan-refresh wants seconds from 1 to 86400, not '") + v + "'";
        return std::nullopt;
      }
      o.vlan_refresh = std::chrono::seconds(s);
    } else if (a == "--max-connections") {
      const char* v = value(i, "--max-connections");
      if (!v) return std::nullopt;
      size_t n = 0;
      if (!parse_number<size_t>(v, 1, 1024, &n)) {
        *error = std::string("--max-connections wants 1 to 1024, not '") + v + "'";
        return std::nullopt;
      }
      o.max_connections = n;
    } else {
      *error = "unknown option '" + std::string(a) + "'";
      return std::nullopt;
    }
  }
  if (embedded_given && connect_given) {
    *error = "--embedded and --connect exclude each other";
    return std::nullopt;
  }
  if (!o.chassis_file.empty() && o.mode != Options::Switch::kEmbedded) {
    *error = "--chassis is for the embedded switch (--embedded)";
    return std::nullopt;
  }
  return o;
}

}  // namespace tallix::exporter
