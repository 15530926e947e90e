// Metric families and their text forms: the Prometheus text exposition
// format 0.0.4 and OpenMetrics 1.0.
//
// A family is written the same way in both formats except for what the
// formats themselves differ in: the name in the TYPE/HELP lines (0.0.4 names
// a counter by its sample name, `x_total`; OpenMetrics by the family name
// `x`), the UNIT line, the `_created` sample of a counter series and the
// closing `# EOF`, which only OpenMetrics has.
//
// A family keeps its series compactly, as the text they are written with:
// each series' label block, already escaped, and its value, one line each,
// so that a scrape's families take about what its exposition takes, not a
// string per label.
#ifndef TALLIX_EXPORTER_EXPOSITION_H
#define TALLIX_EXPORTER_EXPOSITION_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallix::exporter {

enum class Format { kText004, kOpenMetrics100 };

enum class MetricType { kCounter, kGauge };

using Labels = std::vector<std::pair<std::string, std::string>>;

// Labels as they are written: `name="value",...`, values escaped.
class LabelBlock {
 public:
  LabelBlock() = default;
  LabelBlock(std::initializer_list<std::pair<std::string_view, std::string_view>> labels) {
    for (const auto& [n, v] : labels) add(n, v);
  }
  explicit LabelBlock(const Labels& labels) {
    for (const auto& [n, v] : labels) add(n, v);
  }
  LabelBlock& add(std::string_view name, std::string_view value);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// One series as read back from a family (labels unescaped).
struct Series {
  Labels labels;
  std::string value;  // in exposition number syntax
  std::optional<std::string> created;  // counters only: creation time, Unix seconds
};

struct Family {
  std::string name;  // counters: without the `_total` suffix
  MetricType type = MetricType::kGauge;
  std::string unit;  // "" or the unit the name ends with ("bytes", "seconds")
  std::string help;
  // Counters: the creation time of every series (Unix seconds), when known.
  std::optional<std::string> created;
  // The collector that made the family (a bit of a mask render() takes); 0
  // for families every scrape has.
  uint32_t collector = 0;

  // A series: `value` already in exposition number syntax.
  void add(const LabelBlock& labels, std::string_view value);
  void add(const Labels& labels, std::string_view value) { add(LabelBlock(labels), value); }
  size_t size() const { return count_; }
  // The series read back, in order.
  std::vector<Series> series() const;

  // Each series as written: `{labels} value\n`, or ` value\n` without labels.
  const std::string& rows() const { return rows_; }
  void reserve(size_t bytes) { rows_.reserve(bytes); }
  void shrink() { rows_.shrink_to_fit(); }

 private:
  std::string rows_;
  size_t count_ = 0;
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
void append_escaped_label_value(std::string* out, std::string_view v);
// HELP text escaping: backslash and line feed, and in OpenMetrics also the
// double quote.
std::string escape_help(std::string_view v, Format f);

inline constexpr uint32_t kAllCollectors = ~uint32_t{0};

// The exposition of `families` in order, those of the collectors in
// `collectors` and those every scrape has; OpenMetrics ends with "# EOF\n".
// It is written as it is read, a line at a time, from the families' rows:
// its size is known up front and its text is never held whole, so an
// answer costs its families and a line, whatever the format and however
// many answers send it.
class Exposition {
 public:
  Exposition(std::shared_ptr<const std::vector<Family>> families, Format f,
             uint32_t collectors = kAllCollectors);
  // A body already written (a page, an answer in tests).
  explicit Exposition(std::string text);

  size_t size() const { return size_; }
  Format format() const { return format_; }
  uint32_t collectors() const { return collectors_; }
  // The whole text at once.
  std::string text() const;

  // Reads the text from its start, in order.
  class Reader {
   public:
    explicit Reader(const Exposition& e);
    // Up to `cap` bytes of what follows; 0 at the end.
    size_t read(char* out, size_t cap);
    size_t offset() const { return offset_; }

   private:
    bool next_line();
    const Exposition& e_;
    size_t family_ = 0;
    bool header_done_ = false;
    size_t row_ = 0;  // in the family's rows
    bool done_ = false;  // the closing line (or the written text) is out
    std::string line_;
    size_t line_pos_ = 0;
    size_t offset_ = 0;
  };

 private:
  std::shared_ptr<const std::vector<Family>> families_;
  Format format_ = Format::kText004;
  uint32_t collectors_ = kAllCollectors;
  std::string literal_;
  size_t size_ = 0;
};

// The exposition's text at once.
std::string render(const std::vector<Family>& families, Format f, uint32_t collectors = kAllCollectors);

}  // namespace tallix::exporter

#endif
