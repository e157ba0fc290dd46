#pragma once
// The checks shared by the fuzz targets: a failed one prints what was expected
// and aborts, which libFuzzer records as a crash with the input that caused it.

#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace kvalo::fuzz
