#include "watch.h"

#include <chrono>
#include <cstdio>
#include <map>

#include "command_report.h"
#include "interrupt.h"
#include "output.h"
#include "output_capture.h"
#include "pager.h"
#include "sparkline.h"
#include "tallix/records.h"
#include "wall_clock.h"

namespace tallix::shell {

std::string with_trend(Session& s, const ParsedCommand& c, const Sample& a, const Sample& b,
                       const std::string& table) {
  TrafficSnapshot (*traffic)(const uint8_t*) =
      c.cmd == Cmd::kShowVlanBrief ? vlan_traffic : interface_traffic;
  std::map<uint32_t, const uint8_t*> before;
  for (size_t i = 0; i < a.records.count(); ++i)
    before[tallix_record_key_id(a.records.at(i))] = a.records.at(i);
  std::string out;
  size_t at = 0, row = 0;
  while (at < table.size()) {
    const size_t nl = table.find('\n', at);
    const size_t end = nl == std::string::npos ? table.size() : nl;
    std::string line = table.substr(at, end - at);
    at = nl == std::string::npos ? table.size() : nl + 1;
    if (row == 0) {
      line += std::string(" ") + "Trend" + std::string(kSparkWidth > 5 ? kSparkWidth - 5 : 0, ' ');
    } else if (row <= b.records.count()) {
      const uint8_t* r = b.records.at(row - 1);
      const uint32_t key = tallix_record_key_id(r);
      const auto it = before.find(key);
      TrafficSnapshot from = it != before.end() ? traffic(it->second) : TrafficSnapshot{};
      const TrafficRates rt = traffic_rates(from, traffic(r), b.at - a.at, b.wall_ns);
      if (rt.known) {
        const uint64_t total = rt.bits_in_per_sec > UINT64_MAX - rt.bits_out_per_sec
                                   ? UINT64_MAX
                                   : rt.bits_in_per_sec + rt.bits_out_per_sec;
        s.sparks->add(key, total);
      }
      // The row's "*" mark, if any, stays last.
      const bool marked = line.size() >= 2 && line.compare(line.size() - 2, 2, " *") == 0;
      if (marked) line.resize(line.size() - 2);
      line += " " + sparkline(s.sparks->of(key), s.spark_unicode) + (marked ? " *" : "");
    }
    out += line + "\n";
    ++row;
  }
  return out;
}

namespace {

// The watch's header: the command, the interval, when the sample shown was
// taken (local time) and how old it is (it grows while refreshes fail).
std::string watch_header(const ParsedCommand& c, int64_t sampled_ns) {
  std::string out = "Every " + std::to_string(c.watch_seconds) + " s: " + command_words(c) + "   ";
  if (sampled_ns > 0) {
    const int64_t age = wall_now_ns() - sampled_ns;
    char buf[48];
    std::snprintf(buf, sizeof buf, "sample %s (%.1f s old)   ", local_time_text(sampled_ns).c_str(),
                  static_cast<double>(age > 0 ? age : 0) / 1e9);
    out += buf;
  }
  return out + "(Ctrl-C to stop)\n\n";
}

// At most `rows` lines of the text, the last of them saying how many were
// left out: a small terminal keeps the header in view.
std::string fit_rows(const std::string& text, int rows) {
  if (rows <= 0) return text;
  size_t lines = 0, at = 0;
  while (at < text.size()) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string::npos) break;
    if (++lines == static_cast<size_t>(rows)) {
      size_t rest = 0;
      for (size_t k = nl + 1; k < text.size(); ++k)
        if (text[k] == '\n') ++rest;
      if (rest == 0) return text;
      // The last line kept gives way to the count of those left out.
      const size_t prev = text.rfind('\n', nl - 1);
      const size_t keep = prev == std::string::npos ? 0 : prev + 1;
      return text.substr(0, keep) + "... " + std::to_string(rest + 1) + " more lines\n";
    }
    at = nl + 1;
  }
  return text;
}

// One refresh drawn over the last on a terminal: from the top of the screen,
// each line cut to the screen's width (a wrapped line would push the header
// off) and cleared to its end, the rest of the screen cleared after the
// last line, so nothing of an earlier frame (a longer line, a mark, a
// footnote, an error line) stays. The first frame clears the whole screen,
// the prompt line above it included.
std::string terminal_frame(const std::string& header, const std::string& text, int rows, int cols,
                           bool first) {
  const std::string body = header + fit_rows(text, rows > 3 ? rows - 3 : 0);
  std::string out = first ? "\x1b[H\x1b[2J" : "\x1b[H";
  size_t at = 0;
  while (at < body.size()) {
    const size_t nl = body.find('\n', at);
    const size_t end = nl == std::string::npos ? body.size() : nl;
    // Columns are characters: UTF-8 continuation bytes take none.
    size_t cut = at, shown = 0;
    while (cut < end && (cols <= 0 || shown < static_cast<size_t>(cols) ||
                         (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80)) {
      if ((static_cast<unsigned char>(body[cut]) & 0xC0) != 0x80) ++shown;
      ++cut;
    }
    out.append(body, at, cut - at);
    out += "\x1b[K";
    if (nl == std::string::npos) break;
    out += '\n';
    at = nl + 1;
  }
  return out + "\x1b[J";
}

}  // namespace

Outcome run_watch(Session& s, const ParsedCommand& c, bool json, const RunOnce& run_once) {
  const auto every = std::chrono::seconds(c.watch_seconds);
  Sample previous;
  ParsedCommand once = c;
  once.watch = false;
  Session inner = s;
  inner.sample_interval = every;
  SparkHistory sparks;
  inner.sparks = &sparks;
  inner.spark_unicode = locale_is_utf8();
  // JSON for scripts: one document a line per refresh, nothing around it.
  const bool json_lines = json && (c.def->flags & kJsonOk) != 0;
  if (json_lines) inner.json_indent = -1;
  int64_t sampled_ns = 0;
  bool first_frame = true;
  while (true) {
    Outcome o;
    std::string text, errors;
    {
      CollectedOutput collected;
      o = run_once(inner, once, json, &previous);
      text = collected.take();
      errors = collected.take_errors();
    }
    if (o == Outcome::kHandled) sampled_ns = wall_now_ns();
    // With JSON the filters before it chose rows already.
    if (!c.filters.empty()) text = apply_filters(c.filters, text, json_lines);
    if (json_lines) {
      put(text);
    } else {
      // On a terminal each refresh is drawn over the last from the top,
      // without a blank flash, and no longer or wider than the screen (its
      // size read again each time: it may have been resized), so the header
      // stays in view.
      const std::string header = watch_header(c, sampled_ns);
      if (s.clear_screen_on_watch) {
        put(terminal_frame(header, text, terminal_rows(), terminal_columns(), first_frame));
        first_frame = false;
      } else {
        put(header + text);
      }
    }
    put_error(errors);
    if (o == Outcome::kInterrupted || interrupted()) break;
    if (!s.pacer->wait(every)) break;
  }
  if (!json_lines) put("\n");
  return Outcome::kInterrupted;
}

}  // namespace tallix::shell
