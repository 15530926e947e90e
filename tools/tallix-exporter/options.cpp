/*
 * Turns the command line into an Options by way of a table whose setters write straight into the
 * caller's object. Values are checked one by one as they are read; rules that span several
 * options, and the final collector mask, wait for the check at the end of the table. The same
 * table produces the help text, so an option added there shows up in both. Small parsers for
 * addresses and paths stand apart from the table and serve its setters.
 */
#include "options.h"

#include <string_view>

#include "tallix_frontend/help_examples.h"
#include "tallix_frontend/option_values.h"
#include "tallix_frontend/vlan_list.h"

namespace tallix::exporter {

namespace {

// --web.listen-address and its alias --listen: each adds an address.
frontend::CommandLine::Setter listen_value(Options* o) {
  // The setter keeps the pointer o, not a copy of the options, so the Options must stay in place
  // for as long as the table is used.
  return [=](std::string_view v, std::string* why) {
    Options::Address a;
    if (!parse_listen(std::string(v), &a.host, &a.port)) {
      *why = "'" + std::string(v) + "' is not ADDR:PORT (a port from 0 to 65535; [IPV6]:PORT)";
      return false;
    }
    // Appending makes the option repeatable; the --vlans setter, by contrast, assigns, so a later
    // list replaces an earlier one.
    o->listen.push_back(std::move(a));
    return true;
  };
}

}  // namespace

// Splits at the last colon, so "[::1]:9417" gives "[::1]" and "9417", and the host is stored as
// "::1". An empty host such as ":9417" is refused. The outputs are written only once both halves
// have passed, so a failure leaves them as they were.
bool parse_listen(const std::string& text, std::string* host, int* port) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string h = text.substr(0, colon);
  if (h.front() == '[') {
    // Three characters at least, so that "[]" is refused rather than yielding an empty host.
    if (h.size() < 3 || h.back() != ']') return false;
    h = h.substr(1, h.size() - 2);
  } else if (h.find(':') != std::string::npos) {
    return false;  // an IPv6 address needs its brackets
  }
  uint64_t p = 0;
  if (!frontend::parse_whole(std::string_view(text).substr(colon + 1), 0, 65535, &p, nullptr)) return false;
  *host = h;
  *port = static_cast<int>(p);
  return true;
}

// Addresses given on the command line replace the default and are not added to it: loopback is
// then served only if it is among them.
std::vector<Options::Address> listen_addresses(const Options& o) {
  if (!o.listen.empty()) return o.listen;
  return {Options::Address{"127.0.0.1", kDefaultPort}};
}

bool telemetry_path_ok(std::string_view path) {
  if (path.size() < 2 || path.front() != '/') return false;
  // The ranges are spelled out so that the answer does not depend on the locale, as std::isalnum
  // would. Characters like '?', '%' and spaces fail here, so the path can go into a URL unescaped.
  for (char ch : path) {
    const bool alnum = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (!alnum && ch != '/' && ch != '.' && ch != '_' && ch != '-' && ch != '~') return false;
  }
  return true;
}

// The setters and the final check hold o, and some a pointer to a member of it, so *o must neither
// move nor die before the table is done with.
frontend::CommandLine option_table(Options* o) {
  frontend::CommandLine table("tallix-exporter");
  frontend::add_connect_option(
      table, &o->source,
      "talk to the statistics daemon whose run directory is DIR (the default;\n"
      "DIR defaults to $TALLIX_RUN_DIR, else the transport's default run directory)");
  frontend::add_embedded_option(table, &o->source,
                                "a demo: run a simulated switch inside the exporter, with made-up traffic");
  frontend::add_embedded_switch_options(table, &o->source);
  table
      .value("web.listen-address", 0, "ADDR:PORT", "an address",
             "address to serve on, repeatable: one listener each (default\n"
             "127.0.0.1:9417; port 0 picks a free one)",
             listen_value(o))
      .value("listen", 0, "ADDR:PORT", "an address", "the same as --web.listen-address", listen_value(o))
      .value("web.telemetry-path", 0, "PATH", "a path", "where the metrics are served (default /metrics)",
             [=](std::string_view v, std::string* why) {
               if (!telemetry_path_ok(v)) {
                 *why = "'" + std::string(v) +
                        "' is not a path: it begins with '/', is not '/' alone, and has letters, digits and "
                        "/ . _ - ~ only";
                 return false;
               }
               o->telemetry_path = std::string(v);
               return true;
             })
      .value("vlans", 0, "LIST", "a VLAN list",
             "VLAN ids to export, e.g. 1,10-20, in any order (default: every VLAN\n"
             "of the service's table, found by walking it)",
             [=](std::string_view v, std::string* why) {
               // The parsed ranges are expanded into single ids. Once set, o->vlans holds a value,
               // which main() takes as a fixed list instead of walking the table.
               frontend::VlanRanges ranges;
               if (!frontend::parse_vlan_list(v, &ranges, why)) return false;
               o->vlans = frontend::vlan_ids(ranges);
               return true;
             })
      .value("vlan-refresh", 0, "SECONDS", "a number",
             "how often the VLAN table is walked again (default 60)",
             frontend::whole_value(1, 86400, [=](uint64_t n) { o->vlan_refresh = std::chrono::seconds(n); }))
      .value("max-connections", 0, "N", "a number", "HTTP connections open at once (default 64)",
             frontend::whole_value(1, 1024, [=](uint64_t n) { o->max_connections = static_cast<size_t>(n); }))
      .value("web.config.file", 0, "FILE", "a file",
             "TLS and basic authentication, in the exporters' web configuration\n"
             "format (tls_server_config, basic_auth_users with bcrypt hashes)",
             [=](std::string_view v, std::string* why) {
               o->web_config_file = std::string(v);
               // The file is loaded while the option is being read, so a bad one refuses the
               // command line through `why` before any server exists.
               o->web = load_web_config(o->web_config_file, why);
               return o->web.has_value();
             })
      .flag("collector.disable-defaults", 0, "serve only the collectors named with --collector.NAME",
            [=] { o->collectors_named.disable_defaults = true; })
      .value("collector.interfaces.include", 0, "REGEX", "a regular expression",
             "serve only the ports whose name the expression matches (anywhere in\n"
             "the name: anchor it with ^ and $), e.g. '^Ethernet1/'",
             [=](std::string_view v, std::string* why) { return o->port_filter.set_include(v, why); })
      .value("collector.interfaces.exclude", 0, "REGEX", "a regular expression",
             "leave out the ports whose name the expression matches",
             [=](std::string_view v, std::string* why) { return o->port_filter.set_exclude(v, why); })
      .flag("openmetrics.created-samples", 0,
            "give every counter its _created sample in OpenMetrics answers (off by\n"
            "default: Prometheus stores each as a series of its own)",
            [=] { o->created_samples = true; });
  // Adds a --collector.NAME and --no-collector.NAME pair for each table entry. Each flag sets its
  // own bit in one mask and clears it in the other, so on and off never share a bit and the later
  // flag of a pair decides.
  for (const CollectorInfo& c : collector_table()) {
    const uint32_t bit = c.bit;
    Options::CollectorsNamed* named = &o->collectors_named;
    table.flag(("collector." + std::string(c.name)).c_str(), 0,
               (std::string("serve ") + c.help + (c.on_by_default ? " (on by default)" : " (off by default)"))
                   .c_str(),
               [=] {
                 named->on |= bit;
                 named->off &= ~bit;
               });
    table.flag(("no-collector." + std::string(c.name)).c_str(), 0,
               ("leave out what --collector." + std::string(c.name) + " serves").c_str(), [=] {
                 named->off |= bit;
                 named->on &= ~bit;
               });
  }
  table.then_check([=](std::string* why) {
    const Options::CollectorsNamed& n = o->collectors_named;
    // Starts from the defaults, or from nothing when they are disabled, adds the named ones and
    // removes the refused ones. With defaults 3, on 4 and off 1 this gives (3 | 4) & ~1 = 6.
    // Working it out here makes the position of --collector.disable-defaults on the command line
    // irrelevant.
    o->collectors = ((n.disable_defaults ? 0 : default_collectors()) | n.on) & ~n.off;
    // An empty mask would serve no collector at all, for instance when the defaults are disabled
    // and none is named.
    if (o->collectors == 0) {
      *why = "every collector is off: name one with --collector.NAME";
      return false;
    }
    // Neither setter looks at the other's expression, so the conflict can only be seen here,
    // whichever came first.
    if (o->port_filter.both()) {
      *why = "--collector.interfaces.include and --collector.interfaces.exclude cannot be given together";
      return false;
    }
    return frontend::check_switch_choice(o->source, why);
  });
  return table;
}

std::string usage_text() {
  // A throwaway Options: the table needs something to point at, though only its help text is used.
  Options o;
  return "usage: tallix-exporter [--connect [DIR] | --embedded [--chassis FILE] [--seed N]]\n"
         "                       [--web.listen-address ADDR:PORT]... [--web.telemetry-path PATH]\n"
         "                       [--vlans LIST] [--vlan-refresh SECONDS]\n"
         "                       [--max-connections N] [--collector.NAME | --no-collector.NAME]...\n"
         "                       [--collector.interfaces.include REGEX | --collector.interfaces.exclude "
         "REGEX]\n"
         "                       [--openmetrics.created-samples] [--web.config.file FILE]\n"
         "                       [--help] [--version]\n"
         "\n"
         "Serves the switch's interface and VLAN counters for Prometheus on GET /metrics.\n"
         "\n" +
         option_table(&o).help() +
         frontend::examples_section({
             {"tallix-exporter", "serve the tallix-statsd of the default run directory on 127.0.0.1:9417"},
             {"tallix-exporter --embedded", "a demo on an embedded simulated switch"},
             {"tallix-exporter --connect /tmp/tallix-demo --listen 0.0.0.0:9417 --vlans 10-20",
              "a daemon elsewhere, on every address, VLANs 10-20 only"},
             {"curl -s 'http://127.0.0.1:9417/metrics?collect[]=interfaces'",
              "one scrape of the interfaces only"},
             {"curl -s http://127.0.0.1:9417/metrics | grep '^tallix_interface_traffic_bytes_total'",
              "each port's in and out bytes, as the shell's In bytes and IF-MIB's ifHCInOctets count them"},
         });
}

std::optional<Options> parse_options(int argc, const char* const* argv, std::string* error) {
  Options o;
  // Only a refusal yields nothing; other verdicts, those for --help and --version included, return
  // the options as read so far. On refusal the partly filled Options is dropped.
  if (option_table(&o).parse(argc, argv, error) == frontend::CommandLine::Verdict::kRefused)
    return std::nullopt;
  return o;
}

}  // namespace tallix::exporter
