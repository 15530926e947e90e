// Which exposition format a scraper asked for in its Accept header.
#ifndef TALLIX_EXPORTER_NEGOTIATION_H
#define TALLIX_EXPORTER_NEGOTIATION_H

#include <string_view>

#include "exposition.h"

namespace tallix::exporter {

// OpenMetrics when the header accepts application/openmetrics-text (version
// 1.0.0, or none given) with a higher quality than the text format 0.0.4
// (text/plain, text/*, */*); the text format otherwise, also for an absent
// or unreadable header.
Format negotiate_format(std::string_view accept);

// The Content-Type of a body in format `f`.
std::string_view content_type(Format f);

}  // namespace tallix::exporter

#endif
