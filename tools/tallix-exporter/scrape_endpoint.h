// What GET /metrics does: one scrape, rendered in the asked-for format; a
// failed scrape is reported through `log` with the error's text.
#ifndef TALLIX_EXPORTER_SCRAPE_ENDPOINT_H
#define TALLIX_EXPORTER_SCRAPE_ENDPOINT_H

#include <functional>
#include <string>
#include <string_view>

#include "collector.h"
#include "exposition.h"

namespace tallix::exporter {

using LogSink = std::function<void(std::string_view line)>;

std::string scrape_exposition(Collector& collector, Format f, const LogSink& log);

}  // namespace tallix::exporter

#endif
