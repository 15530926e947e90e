/*
 * Renders the families of a failed scrape too, so the caller gets a body either way.
 */
#include "scrape_endpoint.h"

namespace tallix::exporter {

std::string scrape_exposition(Collector& collector, Format f, const LogSink& log) {
  ScrapeOutcome outcome = collector.scrape();
  if (!outcome.success && log) log("scrape failed: " + outcome.error);
  return render(outcome.families, f);
}

}  // namespace tallix::exporter
