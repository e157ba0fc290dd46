// The keyboard on a pseudo-terminal, which only a POSIX system has: one key
// per pause whatever bytes it sends, and the terminal's mode restored after
// it, also on an interrupt.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_testing.h"
#include "io/keyboard.h"

namespace kvalo {
namespace {

// A child process on a pseudo-terminal; the test types into its master side
// and watches what the child writes.
class PtyChild {
 public:
  template <class Body>
  explicit PtyChild(Body body) {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      body();
      _exit(0);
    }
  }
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;
  ~PtyChild() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  bool started() const { return pid_ > 0; }
  int master() const { return master_; }
  pid_t pid() const { return pid_; }

  void type(const std::string& keys) const {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  /// Reads the child's output for the given time, or until it holds `marker`.
  bool readUntil(const std::string& marker, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (output_.find(marker, seen_) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[256];
      const ssize_t count = read(master_, chunk, sizeof chunk);
      if (count <= 0) return false;
      output_.append(chunk, static_cast<std::size_t>(count));
    }
    seen_ = output_.find(marker, seen_) + marker.size();
    return true;
  }
  const std::string& output() const { return output_; }

  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string output_;
  std::size_t seen_ = 0;
};

void say(const std::string& text) {
  if (write(STDOUT_FILENO, text.data(), text.size()) < 0) _exit(3);
}

constexpr int PROMPT_WAIT_MS = 5000;
constexpr int QUIET_MS = 200;

TEST(KeyboardOnPosixPseudoTerminal, TerminalKeyAnswersOnePauseAndModeIsRestored) {
  const std::vector<std::string> keys = {
      "\x1b[A",    // cursor up
      "\x1b[15~",  // F5
      "\x1bOP",    // F1 of an xterm
      "\x1b[[A",   // F1 of the Linux console
      "\xc3\xa9",  // a non-ASCII letter in UTF-8
      "\x1b",      // the Esc key alone
      "x",
  };
  const int pauses = static_cast<int>(keys.size());
  PtyChild child([pauses] {
    termios before;
    tcgetattr(STDIN_FILENO, &before);
    Keyboard keyboard(STDIN_FILENO);
    for (int i = 0; i < pauses; ++i) {
      say("<pause " + std::to_string(i) + ">");
      keyboard.waitForKey();
    }
    termios after;
    tcgetattr(STDIN_FILENO, &after);
    const bool same = after.c_lflag == before.c_lflag && after.c_cc[VMIN] == before.c_cc[VMIN] &&
                      after.c_cc[VTIME] == before.c_cc[VTIME];
    say(same ? "<mode restored>" : "<mode changed>");
    say("<reply " + keyboard.readReply() + ">");
  });
  ASSERT_TRUE(child.started());
  for (int i = 0; i < pauses; ++i) {
    ASSERT_TRUE(child.readUntil("<pause " + std::to_string(i) + ">", PROMPT_WAIT_MS)) << i;
    // The rest of the previous key must not have answered this pause.
    EXPECT_FALSE(child.readUntil("<pause " + std::to_string(i + 1) + ">", QUIET_MS)) << i;
    child.type(keys[static_cast<std::size_t>(i)]);
  }
  ASSERT_TRUE(child.readUntil("<mode restored>", PROMPT_WAIT_MS)) << child.output();
  child.type("seeds\n");
  ASSERT_TRUE(child.readUntil("<reply seeds>", PROMPT_WAIT_MS)) << child.output();
  EXPECT_EQ(child.wait(), 0);
  // Keys at a pause are not echoed; the reply typed afterwards is.
  EXPECT_EQ(child.output().find("^["), std::string::npos) << child.output();
  EXPECT_NE(child.output().find("seeds\r\n"), std::string::npos) << child.output();
}

TEST(KeyboardOnPosixPseudoTerminal, TerminalModeIsRestoredOnInterrupt) {
  PtyChild child([] {
    Keyboard keyboard(STDIN_FILENO);
    say("<pause>");
    keyboard.waitForKey();
    say("<not interrupted>");
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.readUntil("<pause>", PROMPT_WAIT_MS));
  EXPECT_FALSE(child.readUntil("<not interrupted>", QUIET_MS));
  child.type("\x03");  // Ctrl-C
  const int status = child.wait();
  ASSERT_TRUE(WIFSIGNALED(status)) << child.output();
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  termios mode;
  ASSERT_EQ(tcgetattr(child.master(), &mode), 0);
  EXPECT_TRUE(mode.c_lflag & ICANON);
  EXPECT_TRUE(mode.c_lflag & ECHO);
}

TEST(KeyboardOnPosixPseudoTerminal, IgnoredSignalStaysIgnoredAtAPause) {
  PtyChild child([] {
    signal(SIGHUP, SIG_IGN);  // as under nohup
    Keyboard keyboard(STDIN_FILENO);
    say("<pause>");
    keyboard.waitForKey();
    say("<key>");
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.readUntil("<pause>", PROMPT_WAIT_MS));
  ASSERT_EQ(kill(child.pid(), SIGHUP), 0);
  EXPECT_FALSE(child.readUntil("<key>", QUIET_MS));
  child.type("x");
  EXPECT_TRUE(child.readUntil("<key>", PROMPT_WAIT_MS)) << child.output();
  EXPECT_EQ(child.wait(), 0);
}

// The whole program at a terminal: two data sets on the screen pause twice,
// before the second report and before the summary.
TEST(KeyboardOnPosixPseudoTerminal, CursorKeyAnswersOnePauseOfTheProgram) {
  namespace fs = std::filesystem;
  const fs::path directory = newScratchDirectory("kvalo-pause");
  std::ofstream(directory / "seeds.dat") << "Lot A\n2\n10 100\n1 5\n20 20\n:\n"
                                            "Lot B\n1\n50\n3\n10\n:\n";
  {
    PtyChild kvalo([&directory] {
      if (chdir(directory.c_str()) != 0) _exit(126);
      execl(KVALO_BINARY, KVALO_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    });
    ASSERT_TRUE(kvalo.started());
    const std::string PAUSE = "Press any key to continue";
    ASSERT_TRUE(kvalo.readUntil("[Default  extension .DAT] : ", PROMPT_WAIT_MS));
    kvalo.type("seeds\n");
    ASSERT_TRUE(kvalo.readUntil("[SEEDS.OUT] : ", PROMPT_WAIT_MS));
    kvalo.type("*\n");
    ASSERT_TRUE(kvalo.readUntil("[Default is 95.0] : ", PROMPT_WAIT_MS));
    kvalo.type("\n");
    ASSERT_TRUE(kvalo.readUntil(PAUSE, PROMPT_WAIT_MS)) << kvalo.output();
    kvalo.type("\x1b[A");
    ASSERT_TRUE(kvalo.readUntil(PAUSE, PROMPT_WAIT_MS)) << kvalo.output();
    // The rest of the cursor key's sequence must not answer the second pause.
    EXPECT_FALSE(kvalo.readUntil("S U M M A R Y", QUIET_MS)) << kvalo.output();
    kvalo.type("x");
    EXPECT_TRUE(kvalo.readUntil("S U M M A R Y", PROMPT_WAIT_MS)) << kvalo.output();
    const int status = kvalo.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << kvalo.output();
    termios mode;
    ASSERT_EQ(tcgetattr(kvalo.master(), &mode), 0);
    EXPECT_TRUE(mode.c_lflag & ICANON);
    EXPECT_TRUE(mode.c_lflag & ECHO);
  }
  fs::remove_all(directory);
}

}  // namespace
}  // namespace kvalo
