#pragma once
// For tests: the lines of the Fault a call raises.

#include <string>
#include <vector>

#include "fault.h"

namespace kvalo {

/// Runs call() and returns the lines of the Fault it raises; no lines when it returns.
template <typename Call>
std::vector<std::string> faultLinesOf(Call&& call) {
  try {
    call();
  } catch (const Fault& fault) {
    return fault.lines;
  }
  return {};
}

}  // namespace kvalo
