#pragma once
// For tests: channels that keep what is written to them, in memory.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/channel.h"

namespace kvalo {

/// Lines gathered as an output file has them, each ended by CR LF, in memory:
/// for tests of the code that writes them, straight into the buffer as to a file.
class MemoryFile : public Channel {
 public:
  /// A buffer of bufferSize characters, drained into text whenever it is full.
  explicit MemoryFile(std::size_t bufferSize = 1 << 12)
      : buffer_(std::make_unique_for_overwrite<char[]>(bufferSize)) {
    cursor_ = buffer_.get();
    limit_ = cursor_ + bufferSize;
  }
  void writeLine(std::string_view line) override {
    drain();
    text_.append(line).append("\r\n");
  }
  /// Everything written so far.
  const std::string& text() {
    drain();
    return text_;
  }

 private:
  void drain() override {
    text_.append(buffer_.get(), static_cast<std::size_t>(cursor_ - buffer_.get()));
    cursor_ = buffer_.get();
  }
  std::unique_ptr<char[]> buffer_;
  std::string text_;
};

/// Keeps the lines written to it, one by one.
class LineRecorder : public Channel {
 public:
  void writeLine(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

}  // namespace kvalo
