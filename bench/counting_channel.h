#pragma once
// For benchmarks: a channel that counts what it is given, so only the
// rendering is timed, not a stream or a disk. Lines are rendered straight
// into its buffer as into an output file's, and counted when it drains.

#include <cstddef>
#include <memory>
#include <string_view>

#include "io/channel.h"

namespace kvalo {

/// Adds up the characters of the lines written to it, line ends included.
class CountingChannel : public Channel {
 public:
  CountingChannel() : buffer_(std::make_unique<char[]>(BUFFER_SIZE)) {
    cursor_ = buffer_.get();
    limit_ = cursor_ + BUFFER_SIZE;
  }
  void writeLine(std::string_view line) override { columns += line.size() + 2; }
  std::size_t columns = 0;

 private:
  static constexpr std::size_t BUFFER_SIZE = 1 << 16;
  void drain() override {
    columns += static_cast<std::size_t>(cursor_ - buffer_.get());
    cursor_ = buffer_.get();
  }
  std::unique_ptr<char[]> buffer_;
};

}  // namespace kvalo
