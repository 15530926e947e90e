#include "scrape_endpoint.h"

#include <unistd.h>

namespace tallix::exporter {

std::string scrape_exposition(Collector& collector, Format f, const LogSink& log) {
  ScrapeOutcome outcome = collector.scrape();
  if (!outcome.success && log) log("scrape failed: " + outcome.error);
  return render(outcome.families, f);
}

void log_to_stderr(std::string_view line) {
  std::string text = "tallix-exporter: ";
  text.append(line);
  text.push_back('\n');
  // One write, so that lines of concurrent scrapes do not interleave.
  (void)!::write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace tallix::exporter
