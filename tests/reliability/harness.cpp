/*
 * Makes and deletes scratch directories, moves raw bytes in and out of them, and scans report text
 * for unusable numbers or a missing end. A Sandbox owns one directory from constructor to
 * destructor. Its short run packs the replies into a single step and passes them to the
 * step-by-step run, which is defined per platform.
 */
#include "harness.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace kvalo::reliability {

fs::path newScratchDirectory(const std::string& prefix) {
  static std::mt19937_64 random{std::random_device{}()};
  constexpr int ATTEMPTS = 100;
  for (int i = 0; i < ATTEMPTS; ++i) {
    const fs::path dir = fs::temp_directory_path() / (prefix + "-" + std::to_string(random()));
    // Only a taken name leads to another attempt; another error, such as a missing temporary
    // folder, throws from here at once.
    if (fs::create_directory(dir)) return dir;  // false: the name was taken
  }
  throw std::runtime_error("no scratch directory for " + prefix);
}

Sandbox::Sandbox() : dir_(newScratchDirectory("kvalo-reliability")) {}

Sandbox::~Sandbox() {
  std::error_code ignored;
  // A test may have taken rights away from the directory, so they are given back before the
  // removal. Both calls use an error code because a destructor must not throw.
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(dir_, ignored);
}

void Sandbox::write(const std::string& name, const std::string& bytes) const {
  std::ofstream file(path(name), std::ios::binary | std::ios::trunc);
  file << bytes;
}

std::string Sandbox::read(const std::string& name) const { return contentOf(path(name)); }

Outcome Sandbox::run(const std::string& replies, const std::vector<std::string>& arguments) const {
  // An empty awaited text is found even in empty output, so the replies are typed at once.
  return run({{"", nullptr, replies}}, InputEnd::Closed, {}, arguments);
}

std::string contentOf(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool symbolicLinkMade(const fs::path& target, const fs::path& link) {
  std::error_code error;
  fs::create_symlink(target, link, error);
  return !error;
}

bool showsNonFiniteNumber(const std::string& report, bool fieldsFit) {
  if (fieldsFit && report.find("**") != std::string::npos) return true;
  auto isLetter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t start = 0; start < report.size();) {
    if (!isLetter(report[start])) {
      ++start;
      continue;
    }
    std::size_t end = start;
    std::string word;
    while (end < report.size() && isLetter(report[end]))
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(report[end++])));
    // Whole words are compared, so "information" does not count as "inf".
    if (word == "nan" || word == "inf") return true;
    start = end;
  }
  return false;
}

bool endsWithSummary(const std::string& report) {
  static const std::string rule(52, '-');
  std::string text = report;
  // The two-character line end is tried first, or a '\r' would stay behind and hide the rule.
  if (text.ends_with("\r\n")) {
    text.resize(text.size() - 2);
  } else if (text.ends_with("\n")) {
    text.resize(text.size() - 1);
  }
  return text.ends_with("\n" + rule) || text.ends_with("\n " + rule);
}

}  // namespace kvalo::reliability
