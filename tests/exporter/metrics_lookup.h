// Finding series in metric families by name and labels, for the exporter's
// tests.
#ifndef TALLIX_TESTS_EXPORTER_METRICS_LOOKUP_H
#define TALLIX_TESTS_EXPORTER_METRICS_LOOKUP_H

#include <algorithm>
#include <string>
#include <vector>

#include "exposition.h"

namespace tallix::exporter::test {

inline const Family* find_family(const std::vector<Family>& fams, const std::string& name) {
  for (const Family& f : fams)
    if (f.name == name) return &f;
  return nullptr;
}

// The series of family `name` whose labels include every pair of `want`.
inline std::vector<Series> find_series(const std::vector<Family>& fams, const std::string& name,
                                       const Labels& want) {
  std::vector<Series> out;
  const Family* f = find_family(fams, name);
  if (!f) return out;
  for (Series& s : f->series()) {
    bool all = std::all_of(want.begin(), want.end(), [&](const auto& w) {
      return std::find(s.labels.begin(), s.labels.end(), w) != s.labels.end();
    });
    if (all) out.push_back(std::move(s));
  }
  return out;
}

// The value of the one series that matches, or "<none>" / "<many>".
inline std::string value_of(const std::vector<Family>& fams, const std::string& name, const Labels& want) {
  auto s = find_series(fams, name, want);
  if (s.empty()) return "<none>";
  if (s.size() > 1) return "<many>";
  return s[0].value;
}

}  // namespace tallix::exporter::test

#endif
