// The port of a tallix-exporter started with --listen 127.0.0.1:0, for the
// suites that scrape one (the exporter's, and the SNMP agent's beside it).
#ifndef TALLIX_TESTS_SUPPORT_EXPORTER_PORT_H
#define TALLIX_TESTS_SUPPORT_EXPORTER_PORT_H

#include <chrono>
#include <regex>
#include <string>

#include "child_process.h"
#include "eventually.h"

namespace tallix::test {

// The port its "listening on http[s]://127.0.0.1:PORT/metrics" line names; -1
// when none comes within 20 seconds or the program ended.
inline int exporter_port(ChildProcess& exporter) {
  static const std::regex re("listening on https?://127\\.0\\.0\\.1:([0-9]+)/metrics");
  int port = -1;
  eventually(
      [&] {
        std::smatch m;
        std::string log = exporter.log();
        if (std::regex_search(log, m, re)) port = std::stoi(m[1]);
        return port > 0 || !exporter.running();
      },
      std::chrono::seconds(20));
  return port;
}

}  // namespace tallix::test

#endif
