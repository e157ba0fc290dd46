#pragma once
// The one runner of the built kvalo for every test that starts it as a
// process: as a user would, in a directory of its own, replies on standard
// input, both output streams captured. A run may be fed step by step, waiting
// for a prompt before the next reply, and anything may be done to the files in
// between.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kvalo::harness {

namespace fs = std::filesystem;

/// What a run left behind: its exit status (the signal's number, negated, when
/// it was killed) and the two streams it wrote.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

/// One step of a dialogue: wait until standard output shows `awaited`, run
/// `action`, then type `typed`.
struct Step {
  std::string awaited;
  std::function<void()> action;
  std::string typed;
};

/// How standard input ends once every step has been typed.
enum class InputEnd { Closed, NeverOpen };

/// Given as a run's standard output, leaves the run without one: a closed stream.
inline const fs::path CLOSED_STREAM{"(closed)"};

/// A fresh working directory, removed afterwards unless kept.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const fs::path& dir() const { return dir_; }
  /// Leaves the directory in place, for a look at what a failed run left.
  void keep() { kept_ = true; }
  fs::path path(const std::string& name) const { return dir_ / name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

  /// Runs kvalo here, with the arguments, and `replies` on standard input, which then ends.
  Outcome run(const std::string& replies, const std::vector<std::string>& arguments = {}) const;
  /// Runs kvalo here through the steps; with NeverOpen, standard input is a
  /// closed descriptor from the start and the steps may only wait. Given a
  /// standardOutput file (or CLOSED_STREAM), the run writes its standard
  /// output there, and the steps cannot wait for it. Given a standardInput
  /// file (a directory or a device too), the run reads that, and the steps
  /// type nothing.
  Outcome run(const std::vector<Step>& steps, InputEnd end = InputEnd::Closed,
              const fs::path& standardOutput = {}, const std::vector<std::string>& arguments = {},
              const fs::path& standardInput = {}) const;

 private:
  fs::path dir_;
  bool kept_ = false;
};

/// The whole text of a file; empty when it cannot be read.
std::string contentOf(const fs::path& path);

/// Whether the tests run with the powers of root, to which no file is read-only.
bool runningAsRoot();

}  // namespace kvalo::harness
