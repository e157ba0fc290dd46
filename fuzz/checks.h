#pragma once
// The checks shared by the fuzz targets: a failed one prints what was expected
// and aborts, which libFuzzer records as a crash with the input that caused it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data_set.h"
#include "estimation/analysis.h"
#include "fault.h"

namespace kvalo::fuzz {

inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

/// A fault must say so: some line holds "*** FAULT", and every line is empty or
/// one console line that begins with its control column.
inline void requireFaultReport(const Fault& fault) {
  bool named = false;
  for (const std::string& line : fault.lines) {
    require(line.empty() || line[0] == ' ', "fault line begins with its control column");
    require(line.find('\n') == std::string::npos, "fault line holds no line end");
    if (line.find("*** FAULT") != std::string::npos) named = true;
  }
  require(named, "fault report names a fault");
}

/// A test the input's bytes choose: the perfect one, the most extreme ones
/// the options accept (the least sensitivities, the least specificity that
/// leaves SE + SP above 1, both just above a half), or one of the ordinary
/// range, so that the same input meets each in turn across a corpus.
inline Assay assayOf(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  static const Assay EXTREMES[] = {
      {1, 1},           {5e-324, 1}, {1e-300, 1}, {1, 2.3e-16}, {0.5 + 1.2e-16, 0.5 + 1.2e-16},
      {1, 1 - 1.1e-16}, {0.95, 0.99}};
  constexpr std::uint64_t CHOICES = std::size(EXTREMES) + 1;
  const std::uint64_t choice = hash % CHOICES;
  if (choice < std::size(EXTREMES)) return EXTREMES[choice];
  const double u = static_cast<double>((hash >> 8) & 0xffff) / 0xffff;
  const double v = static_cast<double>((hash >> 24) & 0xffff) / 0xffff;
  const Assay assay = {0.5 + 0.5 * u, 0.5 + 0.5 * v};
  return identifiesDensity(assay) ? assay : Assay{};
}

}  // namespace kvalo::fuzz
