// The command line of the built program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// status keeps -1 for a run that a signal ended, a value no normal exit can give; out stays empty
// when standard output went to a path the caller chose.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string, so a missing capture looks like a run
// that wrote nothing.
std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Runs the built kvalo with the arguments, standard input empty.
Result runKvalo(const std::vector<std::string>& arguments, const char* stdoutPath = nullptr) {
  // The process id keeps test programs running side by side apart; calls within one process share
  // the name, one after another, each removing the directory at its end.
  const fs::path directory = fs::temp_directory_path() / ("kvalo-main-" + std::to_string(getpid()));
  fs::create_directories(directory);
  const fs::path out = stdoutPath ? fs::path(stdoutPath) : directory / "stdout";
  const fs::path err = directory / "stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, STDIN_FILENO);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    // By convention the first entry is the program itself, so the caller's arguments start at
    // argv[1].
    std::vector<char*> argv = {const_cast<char*>(KVALO_BINARY)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(KVALO_BINARY, argv.data());
    // Reached only when execv fails. _exit leaves the buffers and exit handlers copied from the
    // test process alone, so its pending output is not written twice.
    _exit(127);
  }
  Result result;
  int status = 0;
  // The captures are complete only once the child has ended, so the wait comes before reading
  // them.
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // A caller's path may be a device such as /dev/full, which reads as endless zeros.
  if (!stdoutPath) result.out = contentOf(out);
  result.err = contentOf(err);
  fs::remove_all(directory);
  return result;
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const Result result = runKvalo({option});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // rfind from position 0 can match only at the start, so this asks that the text begin with the
    // usage line.
    EXPECT_EQ(result.out.rfind("Usage: kvalo [--csv FILE | --help | --version]\n", 0), 0u);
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

// /dev/full opens normally but refuses every write for lack of space; the failure appears when
// show flushes, which turns it into status 1 and the message.
TEST(CommandLine, UnwritableStandardOutputIsAFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Result result = runKvalo({"--help"}, "/dev/full");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kvalo: cannot write standard output\n");
}

}  // namespace
