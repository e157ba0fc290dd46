/*
 * Serves a descriptor's data as a stream from one fixed buffer, refilled only once it is used up,
 * with a failed read kept apart from the end.
 */
#include "io/descriptor_input.h"

#include <ios>

#include "io/platform.h"

namespace kvalo {

namespace {

// As much as a pipe holds at once.
constexpr std::size_t BUFFER_SIZE = 1 << 16;

}  // namespace

DescriptorInput::Buffer::Buffer(int fd)
    : fd_(fd), bytes_(std::make_unique_for_overwrite<char[]>(BUFFER_SIZE)) {}

DescriptorInput::Buffer::int_type DescriptorInput::Buffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const long count = readSome(fd_, bytes_.get(), BUFFER_SIZE);
  if (count < 0) throw std::ios_base::failure("cannot read the input");
  if (count == 0) return traits_type::eof();
  setg(bytes_.get(), bytes_.get(), bytes_.get() + count);
  return traits_type::to_int_type(*gptr());
}

// The base is built before buffer_, so it starts with none; rdbuf then attaches it and clears the
// badbit that the null start had set.
DescriptorInput::DescriptorInput(int fd) : std::istream(nullptr), buffer_(fd) { rdbuf(&buffer_); }

DescriptorInput::~DescriptorInput() = default;

}  // namespace kvalo
