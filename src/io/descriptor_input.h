#pragma once
// Data read from a descriptor (standard input) as a stream whose read errors
// are seen as errors: the standard library's own standard-input stream ends
// at a failed read as at the end of the input, so that a read error would
// pass for the end of the data.

#include <cstddef>
#include <istream>
#include <memory>
#include <streambuf>

namespace kvalo {

/// The input of a descriptor; a failed read sets badbit, the end of the input eofbit.
class DescriptorInput : public std::istream {
 public:
  explicit DescriptorInput(int fd);
  ~DescriptorInput() override;
  DescriptorInput(const DescriptorInput&) = delete;
  DescriptorInput& operator=(const DescriptorInput&) = delete;

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(int fd);

   protected:
    /// Reads what the descriptor has; a failed read raises, which the stream
    /// takes for badbit.
    int_type underflow() override;

   private:
    int fd_;
    std::unique_ptr<char[]> bytes_;
  };

  Buffer buffer_;
};

}  // namespace kvalo
