#pragma once
// For tests: a data file whose medium fails part way.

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

}  // namespace kvalo
