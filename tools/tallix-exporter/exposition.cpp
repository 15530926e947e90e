/*
 * Turns metric families into exposition text in two stages. Family::add stores a series as an
 * escaped row without the metric name; Exposition measures the final text from these rows, and its
 * Reader adds headers, names and `_created` lines while the text is read. Measuring and reading
 * are separate code that must agree byte for byte, since text() sizes its buffer, and the HTTP
 * server its answer, by size(). Rows can be split again because line feeds in label values are
 * escaped and sample values hold no space.
 */
#include "exposition.h"

#include <charconv>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tallix::exporter {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when there is none
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF,
// cut short).
size_t utf8_sequence_len(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  size_t len;
  uint32_t cp;
  // C0 and C1 are left out because they could only begin overlong two-byte forms, so the later
  // overlong check needs only lengths 3 and 4.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07;
  } else {
    return 0;
  }
  // The caller keeps i below s.size(), so the subtraction cannot wrap.
  if (s.size() - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The decoded value shows what the lead byte alone cannot: E0 80 80 gives 0 (overlong), ED A0 80
  // gives 0xD800 (surrogate), F4 90 80 80 gives 0x110000 (too large).
  if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return 0;  // overlong
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;  // surrogate
  if (cp > 0x10FFFF) return 0;
  return len;
}

std::string sample_name(const Family& f) {
  return f.type == MetricType::kCounter ? f.name + "_total" : f.name;
}

// Undoes the label value escaping (U+FFFD stays).
std::string unescape_label_value(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      ++i;
      out.push_back(v[i] == 'n' ? '\n' : v[i]);
    } else {
      out.push_back(v[i]);
    }
  }
  return out;
}

// The labels of a label block's text (`a="x",b="y"`).
Labels parse_labels(std::string_view text) {
  Labels out;
  size_t i = 0;
  while (i < text.size()) {
    size_t eq = text.find("=\"", i);
    if (eq == std::string_view::npos) break;
    // An escaped pair is stepped over as two bytes, so the quote in `a="x\"y"` does not end the
    // value.
    size_t j = eq + 2;
    while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? size_t{2} : size_t{1};
    out.emplace_back(std::string(text.substr(i, eq - i)),
                     unescape_label_value(text.substr(eq + 2, j - eq - 2)));
    i = j + 2;  // past the quote and the comma
  }
  return out;
}

// A family with collector 0 passes any mask, even 0. The size computation and the Reader both use
// this test and so skip the same families.
bool written(const Family& fam, uint32_t collectors) {
  return fam.collector == 0 || (fam.collector & collectors) != 0;
}

const char* type_word(MetricType t) { return t == MetricType::kCounter ? "counter" : "gauge"; }

}  // namespace

std::string format_u64(uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string format_double(double v) {
  // to_chars would spell these "nan" and "inf", so they are written out by hand; for finite values
  // it gives the shortest text that reads back as the same double, whatever the locale.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string format_unix_time(uint64_t sec, uint32_t nsec) {
  char buf[40];
  // The fraction needs its leading zeros: without the padding, 123 ns would read as .123 s.
  int n = std::snprintf(buf, sizeof buf, "%llu.%09u", static_cast<unsigned long long>(sec), nsec);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

void append_escaped_label_value(std::string* out, std::string_view v) {
  for (size_t i = 0; i < v.size();) {
    char c = v[i];
    if (c == '\\') {
      out->append("\\\\");
    } else if (c == '"') {
      out->append("\\\"");
    } else if (c == '\n') {
      out->append("\\n");
    } else {
      size_t len = utf8_sequence_len(v, i);
      if (len == 0) {
        // Only one byte is replaced and the scan resumes at the next, so E2 28 becomes U+FFFD
        // followed by "(" and the valid character is kept.
        out->append("\xEF\xBF\xBD");  // U+FFFD for the one offending byte
        ++i;
        continue;
      }
      out->append(v.substr(i, len));
      i += len;
      continue;
    }
    ++i;
  }
}

std::string escape_label_value(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  append_escaped_label_value(&out, v);
  return out;
}

LabelBlock& LabelBlock::add(std::string_view name, std::string_view value) {
  if (!text_.empty()) text_.push_back(',');
  text_.append(name);
  text_.append("=\"");
  append_escaped_label_value(&text_, value);
  text_.push_back('"');
  return *this;
}

// The value is stored unescaped and must hold no space or line feed, since the code that reads
// rows back cuts at the last space and at the line feed. Without labels the row starts with the
// space itself.
void Family::add(const LabelBlock& labels, std::string_view value) {
  if (!labels.text().empty()) {
    rows_.push_back('{');
    rows_.append(labels.text());
    rows_.push_back('}');
  }
  rows_.push_back(' ');
  rows_.append(value);
  rows_.push_back('\n');
  ++count_;
}

std::vector<Series> Family::series() const {
  std::vector<Series> out;
  std::string_view rows(rows_);
  while (!rows.empty()) {
    size_t nl = rows.find('\n');
    std::string_view line = rows.substr(0, nl);
    rows.remove_prefix(nl + 1);
    size_t space = line.rfind(' ');  // values hold no space
    std::string_view labels = line.substr(0, space);
    // Drops the braces; a row without labels has an empty part here and is left as it is.
    if (labels.size() >= 2) labels = labels.substr(1, labels.size() - 2);
    out.push_back(Series{parse_labels(labels), std::string(line.substr(space + 1)),
                         type == MetricType::kCounter ? created : std::nullopt});
  }
  return out;
}

std::string escape_help(std::string_view v, Format f) {
  std::string out;
  out.reserve(v.size());
  for (char c : v) {
    if (c == '\\') {
      out.append("\\\\");
    } else if (c == '\n') {
      out.append("\\n");
    } else if (c == '"' && f == Format::kOpenMetrics100) {
      out.append("\\\"");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

namespace {

// A family's header lines in format `f`.
std::string header_of(const Family& fam, Format f) {
  std::string out;
  if (f == Format::kText004) {
    std::string name = sample_name(fam);
    out.append("# HELP ").append(name).append(" ").append(escape_help(fam.help, f)).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type_word(fam.type)).append("\n");
    return out;
  }
  out.append("# TYPE ").append(fam.name).append(" ").append(type_word(fam.type)).append("\n");
  if (!fam.unit.empty()) out.append("# UNIT ").append(fam.name).append(" ").append(fam.unit).append("\n");
  out.append("# HELP ").append(fam.name).append(" ").append(escape_help(fam.help, f)).append("\n");
  return out;
}

// In OpenMetrics a counter with a creation time has a `_created` line of
// the same labels after each row.
bool has_created_lines(const Family& fam, Format f) {
  return f == Format::kOpenMetrics100 && fam.type == MetricType::kCounter && fam.created;
}

constexpr std::string_view kEof = "# EOF\n";

}  // namespace

// Computes the exact length without building the text, apart from the headers, which are made once
// here just to be measured. `families` must not be null. Any change to what next_line() writes
// needs the same change here.
Exposition::Exposition(std::shared_ptr<const std::vector<Family>> families, Format f, uint32_t collectors)
    : families_(std::move(families)), format_(f), collectors_(collectors) {
  size_t size = f == Format::kOpenMetrics100 ? kEof.size() : 0;
  for (const Family& fam : *families_) {
    if (!written(fam, collectors_)) continue;
    size += header_of(fam, f).size() + fam.rows().size() + fam.size() * sample_name(fam).size();
    if (!has_created_lines(fam, f)) continue;
    // Each `_created` line: the family name and "_created", the row's
    // labels, a space, the time, a line feed; a row less its value and
    // line feed is its labels.
    size_t values = 0;
    const std::string& rows = fam.rows();
    for (size_t i = 0; i < rows.size();) {
      size_t nl = rows.find('\n', i);
      // From the last space to the line feed is the value's length plus one. For `{a="x"} 5\n`
      // that is 2 of 10 bytes, leaving 8 for the labels and the space, which the `_created` line
      // repeats.
      values += nl - rows.rfind(' ', nl);
      i = nl + 1;
    }
    size += fam.size() * (fam.name.size() + 8 + fam.created->size() + 1) + rows.size() - values;
  }
  size_ = size;
}

// families_ stays null here, which is how the Reader recognises a literal text.
Exposition::Exposition(std::string text) : literal_(std::move(text)), size_(literal_.size()) {}

// Keeps a reference, so the Exposition must outlive its Reader.
Exposition::Reader::Reader(const Exposition& e) : e_(e) {}

// Puts the next piece of text into line_ and returns false once nothing is left. For each written
// family it gives the header first, then one row per call; a family without rows still gets its
// header. At the end line_ is left empty, so further calls keep returning false.
bool Exposition::Reader::next_line() {
  line_.clear();
  line_pos_ = 0;
  if (!e_.families_) {
    if (done_) return false;
    done_ = true;
    line_ = e_.literal_;
    return true;
  }
  const std::vector<Family>& fams = *e_.families_;
  while (family_ < fams.size()) {
    const Family& fam = fams[family_];
    if (!written(fam, e_.collectors_)) {
      ++family_;
      continue;
    }
    if (!header_done_) {
      header_done_ = true;
      line_ = header_of(fam, e_.format_);
      row_ = 0;
      return true;
    }
    const std::string& rows = fam.rows();
    if (row_ >= rows.size()) {
      ++family_;
      header_done_ = false;
      continue;
    }
    size_t nl = rows.find('\n', row_);
    std::string_view row = std::string_view(rows).substr(row_, nl + 1 - row_);
    row_ = nl + 1;
    line_.append(fam.name);
    if (fam.type == MetricType::kCounter) line_.append("_total");
    line_.append(row);
    // The `_created` line goes out in the same piece as its row, taking the row's labels up to the
    // last space and the creation time in place of the value.
    if (has_created_lines(fam, e_.format_)) {
      line_.append(fam.name).append("_created").append(row.substr(0, row.rfind(' ')));
      line_.append(" ").append(*fam.created).append("\n");
    }
    return true;
  }
  if (e_.format_ == Format::kOpenMetrics100 && !done_) {
    done_ = true;
    line_ = kEof;
    return true;
  }
  return false;
}

// A line may be split over several calls: line_pos_ keeps the place in it, so `cap` can be any
// size. Less than `cap` is returned only when the text ends.
size_t Exposition::Reader::read(char* out, size_t cap) {
  size_t n = 0;
  while (n < cap) {
    // An empty literal text yields an empty line once; the loop then comes back here and done_
    // ends it.
    if (line_pos_ == line_.size() && !next_line()) break;
    size_t take = std::min(cap - n, line_.size() - line_pos_);
    std::memcpy(out + n, line_.data() + line_pos_, take);
    line_pos_ += take;
    n += take;
  }
  offset_ += n;
  return n;
}

std::string Exposition::text() const {
  std::string out(size_, '\0');
  Reader r(*this);
  // The buffer is already size_ bytes long, so the Reader fills it in one call, and the resize
  // sets the length to what was read.
  out.resize(r.read(out.data(), out.size()));
  return out;
}

std::string render(const std::vector<Family>& families, Format f, uint32_t collectors) {
  // A copy: render() is for small sets (tests, tools); a scrape streams its
  // families through an Exposition.
  return Exposition(std::make_shared<const std::vector<Family>>(families), f, collectors).text();
}

}  // namespace tallix::exporter
