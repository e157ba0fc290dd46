// Whole runs of the built program, one per folder beside this file. A case
// folder holds:
//   replies    what is typed: the program's standard input (absent: none)
//   arguments  the command-line arguments, one a line (absent: none)
//   input/     files copied into a fresh working directory before the run
//   expected/  files the run must leave there, byte for byte
//   stdout, stderr, status   the expected streams and exit status
// Every file in the working directory afterwards must be one of expected/ or
// an unchanged file of input/. The report header's clock time and the
// organisation notice of its title are the only parts masked. The folders are
// listed when the test binary is built, so a new case shows in ctest after the
// next build of kvalo_tests. The runs go through the shared harness; a failed
// case leaves its working directory for a look.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness/harness.h"

namespace {

namespace fs = std::filesystem;
using kvalo::harness::contentOf;

const fs::path CASES_DIR = fs::path(KVALO_SOURCE_DIR) / "tests" / "end_to_end";

// The lines of a case's arguments file; none without one.
std::vector<std::string> argumentsOf(const fs::path& file) {
  std::vector<std::string> arguments;
  std::istringstream lines(fs::exists(file) ? contentOf(file) : std::string());
  for (std::string line; std::getline(lines, line);) arguments.push_back(line);
  return arguments;
}

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(CASES_DIR))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Replaces, on a line that starts with `prefix` (after an optional control
// blank), the characters after the prefix: every one by `fill`, or only the
// digits when digitsOnly. A line break is "\r\n" in the file, "\n" on the console.
void maskLines(std::string& text, const std::string& prefix, char fill, bool digitsOnly) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t at = start;
    if (text.compare(at, 1, " ") == 0) ++at;
    if (text.compare(at, prefix.size(), prefix) == 0) {
      for (std::size_t i = at + prefix.size(); i < end && text[i] != '\r'; ++i)
        if (!digitsOnly || (text[i] >= '0' && text[i] <= '9')) text[i] = fill;
    }
    start = end + 1;
  }
}

std::string masked(std::string text) {
  maskLines(text, "Time: ", '#', true);
  maskLines(text, "Kvalo (Version 1.0)", '~', false);
  return text;
}

// Shows where two texts part, line by line, with the line ends made visible.
std::string difference(const std::string& expected, const std::string& actual) {
  auto visible = [](const std::string& line) {
    std::string shown;
    for (char c : line) shown += c == '\r' ? std::string("\\r") : std::string(1, c);
    return "[" + shown + "]";
  };
  std::size_t lineStart = 0;
  int line = 1;
  const std::size_t common = std::min(expected.size(), actual.size());
  std::size_t i = 0;
  while (i < common && expected[i] == actual[i]) {
    if (expected[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
    ++i;
  }
  auto lineAt = [&](const std::string& text) {
    const std::size_t end = text.find('\n', lineStart);
    return visible(text.substr(lineStart, end == std::string::npos ? end : end - lineStart));
  };
  std::ostringstream out;
  out << "first difference in line " << line << ", column " << (i - lineStart + 1)
      << "\n  expected " << lineAt(expected) << "\n  actual   " << lineAt(actual) << "\n  (lengths "
      << expected.size() << " and " << actual.size() << ")";
  return out.str();
}

// The regular files of a directory, by name.
std::map<std::string, fs::path> filesIn(const fs::path& dir) {
  std::map<std::string, fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir))
    files[entry.path().filename().string()] = entry.path();
  return files;
}

class EndToEnd : public testing::TestWithParam<std::string> {
 protected:
  void TearDown() override {
    if (HasFailure()) sandbox_.keep();
  }
  kvalo::harness::Sandbox sandbox_;
};

TEST_P(EndToEnd, MatchesItsExpectedFilesAndStreams) {
  const fs::path caseDir = CASES_DIR / GetParam();
  const fs::path work = sandbox_.dir();
  const auto inputs = filesIn(caseDir / "input");
  for (const auto& [name, path] : inputs) fs::copy_file(path, work / name);
  const fs::path replies = caseDir / "replies";

  const kvalo::harness::Outcome outcome =
      sandbox_.run(fs::exists(replies) ? contentOf(replies) : std::string(),
                   argumentsOf(caseDir / "arguments"));

  SCOPED_TRACE("case " + GetParam() + ", left in " + work.string());
  EXPECT_EQ(std::to_string(outcome.status) + "\n", contentOf(caseDir / "status")) << "exit status";
  for (const auto& [stream, text] : {std::pair{"stdout", &outcome.out}, {"stderr", &outcome.err}}) {
    const std::string expected = masked(contentOf(caseDir / stream));
    const std::string actual = masked(*text);
    EXPECT_TRUE(expected == actual) << stream << ": " << difference(expected, actual);
  }

  const auto expectedFiles = filesIn(caseDir / "expected");
  const auto left = filesIn(work);
  for (const auto& [name, path] : expectedFiles) {
    if (!left.count(name)) {
      ADD_FAILURE() << "the run left no file " << name;
      continue;
    }
    const std::string expected = masked(contentOf(path));
    const std::string actual = masked(contentOf(left.at(name)));
    EXPECT_TRUE(expected == actual) << name << ": " << difference(expected, actual);
  }
  for (const auto& [name, path] : left) {
    if (expectedFiles.count(name)) continue;
    if (!inputs.count(name)) {
      ADD_FAILURE() << "the run left an unexpected file " << name;
      continue;
    }
    EXPECT_TRUE(contentOf(path) == contentOf(inputs.at(name))) << "the run changed " << name;
  }
}

// Case folders are named in snake case, which is also a valid test name.
std::string testNameOf(const testing::TestParamInfo<std::string>& param) { return param.param; }

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(caseNames()), testNameOf);

}  // namespace
