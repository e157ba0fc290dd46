#pragma once
// For benchmarks: a channel that counts what it is given, so only the
// rendering is timed, not a stream or a disk.

#include <cstddef>
#include <string_view>

#include "io/channel.h"

namespace kvalo {

/// Adds up the columns of the lines written to it.
class CountingChannel : public Channel {
 public:
  void writeLine(std::string_view line) override { columns += line.size(); }
  std::size_t columns = 0;
};

}  // namespace kvalo
