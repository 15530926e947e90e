// The two text forms of metric families, their escaping, and the choice
// between them by the Accept header.
#include <gtest/gtest.h>

#include "exposition.h"
#include "negotiation.h"

using namespace tallix::exporter;

namespace {

// Checks the exporter's output code without a process or a socket, by comparing exact strings. One
// set of sample families goes through both renderers, so their differences in naming, order,
// escaping and ending can be read side by side. Label escaping and Accept negotiation run as
// tables of named cases, where each row becomes a test of its own. Number formatting and content
// types are checked directly.
Family family(const char* name, MetricType type, const char* unit, const char* help, uint32_t collector = 0) {
  Family f;
  f.name = name;
  f.type = type;
  f.unit = unit;
  f.help = help;
  f.collector = collector;
  return f;
}

// The three families cover what the renderers treat differently: a counter with unit and creation
// time, a gauge without a unit, and a gauge with one. Their collectors are 1, 2 and the default 0,
// which the collector selection test relies on.
std::vector<Family> sample_families() {
  Family bytes = family("demo_bytes", MetricType::kCounter, "bytes", "Bytes \"seen\"\nby a \\ port.", 1);
  // Set once on the family, yet it applies to every series in it: the OpenMetrics output repeats
  // it for both label sets.
  bytes.created = "1766440000.000000123";
  bytes.add(LabelBlock{{"interface", "Ethernet1/1"}, {"direction", "in"}}, "42");
  // Holds the three characters that need escaping in a label value: quote, backslash and newline.
  bytes.add(LabelBlock{{"interface", "Eth\"er\\net\n2"}, {"direction", "out"}}, "7");
  Family up = family("demo_up", MetricType::kGauge, "", "Whether it is up.", 2);
  up.add(LabelBlock{}, "1");
  Family secs = family("demo_duration_seconds", MetricType::kGauge, "seconds", "How long.");
  secs.add(LabelBlock{}, "0.25");
  return {bytes, up, secs};
}

}  // namespace

// Pins the order HELP, TYPE, samples, and _total in the metadata as well as in the samples. Help
// text has backslash and newline escaped but keeps its quotes, whereas label values have quotes
// escaped too. The unit and the creation time leave no line of their own.
TEST(Exposition, TextFormatNamesCountersByTheirSampleAndHasNoCreatedSeries) {
  EXPECT_EQ(render(sample_families(), Format::kText004),
            "# HELP demo_bytes_total Bytes \"seen\"\\nby a \\\\ port.\n"
            "# TYPE demo_bytes_total counter\n"
            "demo_bytes_total{interface=\"Ethernet1/1\",direction=\"in\"} 42\n"
            "demo_bytes_total{interface=\"Eth\\\"er\\\\net\\n2\",direction=\"out\"} 7\n"
            "# HELP demo_up Whether it is up.\n"
            "# TYPE demo_up gauge\n"
            "demo_up 1\n"
            "# HELP demo_duration_seconds How long.\n"
            "# TYPE demo_duration_seconds gauge\n"
            "demo_duration_seconds 0.25\n");
}

// The order here is TYPE, UNIT, HELP, and the metadata drops _total, which stays on the samples.
// Quotes in help text are escaped, unlike in the text format. Each counter sample is followed
// directly by its _created line with the same labels, and demo_up, having no unit, gets no UNIT
// line.
TEST(Exposition, OpenMetricsNamesFamiliesAddsUnitsCreatedSeriesAndEof) {
  EXPECT_EQ(render(sample_families(), Format::kOpenMetrics100),
            "# TYPE demo_bytes counter\n"
            "# UNIT demo_bytes bytes\n"
            "# HELP demo_bytes Bytes \\\"seen\\\"\\nby a \\\\ port.\n"
            "demo_bytes_total{interface=\"Ethernet1/1\",direction=\"in\"} 42\n"
            "demo_bytes_created{interface=\"Ethernet1/1\",direction=\"in\"} 1766440000.000000123\n"
            "demo_bytes_total{interface=\"Eth\\\"er\\\\net\\n2\",direction=\"out\"} 7\n"
            "demo_bytes_created{interface=\"Eth\\\"er\\\\net\\n2\",direction=\"out\"} 1766440000.000000123\n"
            "# TYPE demo_up gauge\n"
            "# HELP demo_up Whether it is up.\n"
            "demo_up 1\n"
            "# TYPE demo_duration_seconds gauge\n"
            "# UNIT demo_duration_seconds seconds\n"
            "# HELP demo_duration_seconds How long.\n"
            "demo_duration_seconds 0.25\n"
            "# EOF\n");
}

TEST(Exposition, CollectorsLeaveOutTheirFamiliesButNotThoseOfEveryScrape) {
  // Selecting 2 drops demo_bytes, which belongs to collector 1. It keeps demo_up and also
  // demo_duration_seconds, whose collector 0 puts it in every scrape.
  EXPECT_EQ(render(sample_families(), Format::kText004, 2),
            "# HELP demo_up Whether it is up.\n"
            "# TYPE demo_up gauge\n"
            "demo_up 1\n"
            "# HELP demo_duration_seconds How long.\n"
            "# TYPE demo_duration_seconds gauge\n"
            "demo_duration_seconds 0.25\n");
  // Selecting 0 leaves just the family of every scrape; the closing EOF line is still written.
  EXPECT_EQ(render(sample_families(), Format::kOpenMetrics100, 0),
            "# TYPE demo_duration_seconds gauge\n"
            "# UNIT demo_duration_seconds seconds\n"
            "# HELP demo_duration_seconds How long.\n"
            "demo_duration_seconds 0.25\n"
            "# EOF\n");
}

TEST(Exposition, SeriesReadBackAsTheyWereAdded) {
  // Copied out of the returned vector, which is a temporary and gone after this statement.
  const Family bytes = sample_families()[0];
  std::vector<Series> s = bytes.series();
  ASSERT_EQ(s.size(), 2u);
  // Labels come back as the raw text that was added, not in the escaped form that render writes.
  EXPECT_EQ(s[1].labels, (Labels{{"interface", "Eth\"er\\net\n2"}, {"direction", "out"}}));
  EXPECT_EQ(s[1].value, "7");
  EXPECT_EQ(s[1].created, "1766440000.000000123");
  // A series added without labels reads back with an empty label list; it is not left out.
  EXPECT_EQ(sample_families()[1].series()[0].labels, Labels{});
}

TEST(Exposition, NothingToExposeIsStillAWholeExposition) {
  EXPECT_EQ(render({}, Format::kText004), "");
  // The end marker is required even with no families, since it tells a reader that the exposition
  // is complete. The text format has no such marker and is simply empty.
  EXPECT_EQ(render({}, Format::kOpenMetrics100), "# EOF\n");
}

// Input and output are std::string, not char pointers, so that a case can contain a NUL byte.
struct EscapeCase {
  const char* name;
  std::string in;
  std::string out;
};
// GoogleTest finds this by argument type and prints the case's short name in place of the raw
// contents of the struct.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class LabelEscaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(LabelEscaping, EscapesAndKeepsTheValueValidUtf8) {
  EXPECT_EQ(escape_label_value(GetParam().in), GetParam().out);
}

// Each byte that is not part of valid UTF-8 is replaced on its own by U+FFFD (EF BF BD): the three
// bytes of the surrogate case give three replacements, and a sequence cut short after two bytes
// gives two. Valid multibyte text passes unchanged. The literals of multibyte_kept are split
// before the letter e because a hex escape takes in every hex digit that follows. The NUL case
// passes its length, as the constructor would otherwise stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Values, LabelEscaping,
    ::testing::Values(
        EscapeCase{"plain", "port-channel7", "port-channel7"},
        EscapeCase{"specials", "a\\b\"c\nd", "a\\\\b\\\"c\\nd"},
        EscapeCase{"tab_and_cr_stay", "a\tb\rc", "a\tb\rc"},
        EscapeCase{"multibyte_kept",
                   "Gr\xC3\xBC\xC3\x9F"
                   "e \xE2\x82\xAC \xF0\x9F\x98\x80",
                   "Gr\xC3\xBC\xC3\x9F"
                   "e \xE2\x82\xAC \xF0\x9F\x98\x80"},
        EscapeCase{"stray_continuation", "a\x80z", "a\xEF\xBF\xBDz"},
        EscapeCase{"overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        EscapeCase{"overlong_three_bytes", "\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        EscapeCase{"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        EscapeCase{"beyond_unicode", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        EscapeCase{"cut_short_at_end", "x\xE2\x82", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
        EscapeCase{"nul_byte", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Exposition, NumbersKeepEveryDigit) {
  // The largest 64-bit value has 20 digits, more than a double can hold exactly, so going through
  // floating point would change it.
  EXPECT_EQ(format_u64(18446744073709551615ull), "18446744073709551615");
  EXPECT_EQ(format_u64(0), "0");
  // Nanoseconds are padded with zeros to nine digits: 123 becomes .000000123, where .123 would
  // mean 123 milliseconds.
  EXPECT_EQ(format_unix_time(1766440000, 123), "1766440000.000000123");
  EXPECT_EQ(format_unix_time(0, 999999999), "0.999999999");
  EXPECT_EQ(format_unix_time(2147483647, 0), "2147483647.000000000");
  EXPECT_EQ(format_double(0.001234), "0.001234");
  // Dividing by zero gives IEEE infinity, which the exposition formats spell +Inf.
  EXPECT_EQ(format_double(1.0 / 0.0), "+Inf");
}

struct AcceptCase {
  const char* name;
  const char* accept;
  Format want;
};
void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.name; }

class Negotiation : public ::testing::TestWithParam<AcceptCase> {};

// The header is streamed on failure because the test name shows just the case name.
TEST_P(Negotiation, PicksTheFormatTheScraperPrefers) {
  EXPECT_EQ(negotiate_format(GetParam().accept), GetParam().want) << GetParam().accept;
}

// The higher quality wins, 1 being the default, and a tie goes to text. In older_scraper the entry
// for version 0.0.1 does not select OpenMetrics, so text wins despite its 0.5. An entry with q=abc
// or q=1.5 is ignored as a whole, not read as quality 1, and text remains as the fallback, as it
// does for an empty or meaningless header. In openmetrics_over_wildcard text has merely the
// wildcard's 0.1 against 1. Case names become part of the test names, so they must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Headers, Negotiation,
    ::testing::Values(
        AcceptCase{"none", "", Format::kText004},
        AcceptCase{
            "prometheus_scraper",
            "application/openmetrics-text;version=1.0.0,application/openmetrics-text;version=0.0.1;q=0.75,"
            "text/plain;version=0.0.4;q=0.5,*/*;q=0.1",
            Format::kOpenMetrics100},
        AcceptCase{"older_scraper",
                   "application/openmetrics-text; version=0.0.1,text/plain;version=0.0.4;q=0.5,*/*;q=0.1",
                   Format::kText004},
        AcceptCase{"openmetrics_without_version", "application/openmetrics-text", Format::kOpenMetrics100},
        AcceptCase{"case_and_spaces",
                   "  Application/OpenMetrics-Text ; Version=1.0.0 ; Q=0.9 , text/plain;q=0.5",
                   Format::kOpenMetrics100},
        AcceptCase{"text_preferred", "application/openmetrics-text;q=0.3,text/plain;q=0.5", Format::kText004},
        AcceptCase{"equal_quality_keeps_text", "text/plain;q=0.5,application/openmetrics-text;q=0.5",
                   Format::kText004},
        AcceptCase{"openmetrics_refused", "application/openmetrics-text;q=0", Format::kText004},
        AcceptCase{"wildcard", "*/*", Format::kText004},
        AcceptCase{"openmetrics_over_wildcard", "*/*;q=0.1,application/openmetrics-text",
                   Format::kOpenMetrics100},
        AcceptCase{"malformed_quality_ignored", "application/openmetrics-text;q=abc", Format::kText004},
        AcceptCase{"quality_above_one_ignored", "application/openmetrics-text;q=1.5", Format::kText004},
        AcceptCase{"quoted_version", "application/openmetrics-text;version=\"1.0.0\"",
                   Format::kOpenMetrics100},
        AcceptCase{"garbage", ";;,,;=;q", Format::kText004}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Exposition, ContentTypesNameFormatAndVersion) {
  // Scrapers choose their parser by this header, so the version in it must match the format that
  // render produced.
  EXPECT_EQ(content_type(Format::kText004), "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_EQ(content_type(Format::kOpenMetrics100),
            "application/openmetrics-text; version=1.0.0; charset=utf-8");
}
