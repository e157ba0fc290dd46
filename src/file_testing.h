#pragma once
// For tests: scratch directories and links, the same on every system.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kvalo {

/// A new empty directory in the temporary folder, its name beginning with prefix.
inline std::filesystem::path newScratchDirectory(const std::string& prefix) {
  static std::mt19937_64 random{std::random_device{}()};
  constexpr int ATTEMPTS = 100;
  for (int i = 0; i < ATTEMPTS; ++i) {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(random()));
    if (std::filesystem::create_directory(dir)) return dir;  // false: the name was taken
  }
  throw std::runtime_error("no scratch directory for " + prefix);
}

/// Makes link a symbolic link to target; false where the system has none to
/// offer (Wine, Windows without the privilege).
inline bool symbolicLinkMade(const std::filesystem::path& target,
                             const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
  return !error;
}

/// A scratch directory for a test's files, removed with everything in it.
class ScratchFiles {
 public:
  explicit ScratchFiles(const std::string& prefix) : directory_(newScratchDirectory(prefix)) {}
  ~ScratchFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;

  /// The name of a file in the directory, as the code under test gets it.
  std::string path(const std::string& name) const { return (directory_ / name).string(); }
  void write(const std::string& name, const std::string& contents) const {
    std::ofstream(directory_ / name, std::ios::binary) << contents;
  }
  /// The whole of a file; empty when there is none.
  std::string read(const std::string& name) const {
    std::ifstream in(directory_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  std::filesystem::path directory_;
};

}  // namespace kvalo
