#pragma once
// For tests: data-file streams that misbehave as media and pipes do.

#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>

namespace kvalo {

/// A data file whose medium fails after its first bytes.
class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(std::string start) : start_(std::move(start)) {
    setg(start_.data(), start_.data(), start_.data() + start_.size());
  }

 protected:
  int_type underflow() override { throw std::runtime_error("device error"); }

 private:
  std::string start_;
};

/// A stream that hands over one character per read, as a slow pipe may, so
/// that every line end, quote and cell meets the end of what is at hand.
class TrickleBuffer : public std::streambuf {
 public:
  explicit TrickleBuffer(std::string text) : text_(std::move(text)) {}

 protected:
  int_type underflow() override {
    if (next_ >= text_.size()) return traits_type::eof();
    char* const at = text_.data() + next_;
    setg(at, at, at + 1);
    ++next_;
    return traits_type::to_int_type(*at);
  }

 private:
  std::string text_;
  std::size_t next_ = 0;
};

}  // namespace kvalo
