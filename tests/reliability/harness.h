#pragma once
// Runs the built kvalo as a user would: in a directory of its own, replies on
// standard input, both output streams captured. A run may be fed step by step,
// waiting for a prompt before the next reply, and anything may be done to the
// files in between.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kvalo::reliability {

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

/// A new empty directory in the temporary folder, its name beginning with prefix.
fs::path newScratchDirectory(const std::string& prefix);

/// A fresh working directory, removed afterwards.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const fs::path& dir() const { return dir_; }
  fs::path path(const std::string& name) const { return dir_ / name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

  /// Runs kvalo here, with the arguments, and `replies` on standard input, which then ends.
  Outcome run(const std::string& replies, const std::vector<std::string>& arguments = {}) const;
  /// Runs kvalo here through the steps; with NeverOpen, standard input is a
  /// closed descriptor from the start and the steps may only wait. Given a
  /// standardOutput file, the run writes its standard output there, and the
  /// steps cannot wait for it.
  Outcome run(const std::vector<Step>& steps, InputEnd end = InputEnd::Closed,
              const fs::path& standardOutput = {},
              const std::vector<std::string>& arguments = {}) const;

 private:
  fs::path dir_;
};

/// The whole text of a file; empty when it cannot be read.
std::string contentOf(const fs::path& path);

/// Makes link a symbolic link to target; false where the system has none to
/// offer (Wine, Windows without the privilege).
bool symbolicLinkMade(const fs::path& target, const fs::path& link);

/// Whether the tests run with the powers of root, to which no file is read-only.
bool runningAsRoot();

/// Texts that a number printed from a NaN or an infinity would show: a word
/// "nan" or "inf" in any case or, when every value fits its field, a field of
/// asterisks (which a field editor prints for a value it cannot show).
bool showsNonFiniteNumber(const std::string& report, bool fieldsFit = true);

/// Whether a report (as written to the file, or as shown on the console) ends
/// with the closing rule of its summary.
bool endsWithSummary(const std::string& report);

}  // namespace kvalo::reliability
