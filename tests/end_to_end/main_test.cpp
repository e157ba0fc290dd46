// The command line of the built program.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/harness.h"

namespace {

namespace fs = std::filesystem;
using kvalo::harness::InputEnd;
using Result = kvalo::harness::Outcome;

/// Runs the built kvalo with the arguments, standard input empty.
Result runKvalo(const std::vector<std::string>& arguments, const char* stdoutPath = nullptr) {
  const kvalo::harness::Sandbox sandbox;
  return sandbox.run({}, InputEnd::Closed, stdoutPath ? fs::path(stdoutPath) : fs::path(),
                     arguments);
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const Result result = runKvalo({option});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind("Usage: kvalo [--csv FILE | --extended | --help | --version]\n", 0),
              0u);
    EXPECT_NE(result.out.find("  printf 'seeds.dat\\nseeds.out\\n95\\n' | kvalo\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("\n  --csv FILE     also write the results to FILE as CSV"),
              std::string::npos);
  }
  const Result version = runKvalo({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Kvalo 1.0\n");
}

TEST(CommandLine, AnyOtherArgumentShowsTheUsageOnStandardError) {
  const std::string usage = runKvalo({"--help"}).out;
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"seeds.dat"},
                                             {"-x"},
                                             {"--help", "extra"},
                                             {""},
                                             {"--csv"},
                                             {"--csv", ""},
                                             {"--csv", "a.csv", "b.csv"},
                                             {"seeds.csv", "--csv"}}) {
    SCOPED_TRACE(arguments[0]);
    const Result result = runKvalo(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, usage);
  }
}

TEST(CommandLine, UnwritableStandardOutputIsAFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Result result = runKvalo({"--help"}, "/dev/full");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kvalo: cannot write standard output\n");
}

}  // namespace
