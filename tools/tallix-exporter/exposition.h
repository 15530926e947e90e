// Metric families and their text forms: the Prometheus text exposition
// format 0.0.4 and OpenMetrics 1.0.
//
// A family is written the same way in both formats except for what the
// formats themselves differ in: the name in the TYPE/HELP lines (0.0.4 names
// a counter by its sample name, `x_total`; OpenMetrics by the family name
// `x`), the UNIT line, the `_created` sample of a counter series and the
// closing `# EOF`, which only OpenMetrics has.
#ifndef TALLIX_EXPORTER_EXPOSITION_H
#define TALLIX_EXPORTER_EXPOSITION_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallix::exporter {

enum class Format { kText004, kOpenMetrics100 };

enum class MetricType { kCounter, kGauge };

using Labels = std::vector<std::pair<std::string, std::string>>;

struct Series {
  Labels labels;
  std::string value;  // already in exposition number syntax
  std::optional<std::string> created;  // counters only: creation time, Unix seconds
};

struct Family {
  std::string name;  // counters: without the `_total` suffix
  MetricType type = MetricType::kGauge;
  std::string unit;  // "" or the unit the name ends with ("bytes", "seconds")
  std::string help;
  std::vector<Series> series;
};

// Number syntax for sample values.
std::string format_u64(uint64_t v);
std::string format_double(double v);
// A time given as seconds and nanoseconds since the epoch, exactly, as a
// decimal number of seconds ("1766440000.000000123").
std::string format_unix_time(uint64_t sec, uint32_t nsec);

// Label value escaping (both formats): backslash, double quote and line feed.
// Bytes that are not valid UTF-8 become U+FFFD, since a scraper refuses
// the whole exposition over one invalid label value.
std::string escape_label_value(std::string_view v);
// HELP text escaping: backslash and line feed, and in OpenMetrics also the
// double quote.
std::string escape_help(std::string_view v, Format f);

// The exposition of `families` in order; OpenMetrics ends with "# EOF\n".
std::string render(const std::vector<Family>& families, Format f);

}  // namespace tallix::exporter

#endif
