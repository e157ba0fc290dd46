#include "io/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "fault.h"

namespace kvalo {
namespace {

const std::vector<std::string> END_OF_INPUT = {
    " *** FAULT - end of input while waiting for a reply ***"};

std::vector<std::string> faultOfReply(Keyboard& keyboard) {
  try {
    keyboard.readReply();
  } catch (const Fault& fault) {
    return fault.lines;
  }
  return {};
}

// Replies and pause keys come from one buffer, in the order they were typed.
void expectRepliesThenKeys(Keyboard& keyboard) {
  EXPECT_EQ(keyboard.readReply(), "a.dat");
  EXPECT_EQ(keyboard.readReply(), "*");  // the CR of a CR LF line end is dropped
  EXPECT_EQ(keyboard.readReply(), "");
  EXPECT_EQ(keyboard.readReply(), "95");
  keyboard.waitForKey();  // takes "x"
  keyboard.waitForKey();  // takes "y"
  keyboard.waitForKey();  // end of input: does not wait
  EXPECT_EQ(faultOfReply(keyboard), END_OF_INPUT);
}

// A pipe's two descriptors, the end to read first.
bool makePipe(int ends[2]) {
#ifdef _WIN32
  constexpr unsigned PIPE_SIZE = 4096;
  return _pipe(ends, PIPE_SIZE, _O_BINARY) == 0;
#else
  return pipe(ends) == 0;
#endif
}

const char PIPED_INPUT[] = "a.dat\n*\r\n\n95\nxy";

TEST(Keyboard, StreamSharesRepliesAndKeys) {
  std::istringstream in(PIPED_INPUT);
  Keyboard keyboard(in);
  expectRepliesThenKeys(keyboard);
}

TEST(Keyboard, PipeSharesRepliesAndKeys) {
  int ends[2];
  ASSERT_TRUE(makePipe(ends));
  ASSERT_EQ(write(ends[1], PIPED_INPUT, sizeof PIPED_INPUT - 1),
            static_cast<ssize_t>(sizeof PIPED_INPUT - 1));
  close(ends[1]);
  Keyboard keyboard(ends[0]);
  expectRepliesThenKeys(keyboard);
  close(ends[0]);
}

TEST(Keyboard, LastLineWithoutLineEndIsAReply) {
  std::istringstream in("95");
  Keyboard keyboard(in);
  EXPECT_EQ(keyboard.readReply(), "95");
  EXPECT_EQ(faultOfReply(keyboard), END_OF_INPUT);
}

TEST(Keyboard, EndOfInputAtOnce) {
  std::istringstream in("");
  Keyboard keyboard(in);
  keyboard.waitForKey();
  EXPECT_EQ(faultOfReply(keyboard), END_OF_INPUT);
}

TEST(Keyboard, ClosedInputIsEndOfInput) {
  int ends[2];
  ASSERT_TRUE(makePipe(ends));
  close(ends[0]);
  close(ends[1]);
  Keyboard keyboard(ends[0]);
  keyboard.waitForKey();
  EXPECT_EQ(faultOfReply(keyboard), END_OF_INPUT);
}

}  // namespace
}  // namespace kvalo
