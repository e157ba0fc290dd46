#include "io/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include "fault.h"

namespace kvalo {

namespace {

constexpr int ESCAPE = 0x1B;
// A terminal sends the bytes of one key together; a byte that follows within
// this time belongs to the key, a later one is the next key press.
constexpr int KEY_SEQUENCE_WAIT_MS = 50;
constexpr int LONGEST_KEY_SEQUENCE = 32;
constexpr std::size_t READ_CHUNK = 4096;

[[noreturn]] void endOfInput() {
  raiseFault({" *** FAULT - end of input while waiting for a reply ***"});
}

[[noreturn]] void readFailure() {
  raiseFault({" *** FAULT - cannot read the keyboard (standard input) ***"});
}

// The terminal's own mode while a key is awaited. A signal handler must reach
// it, so it lives here rather than in the Keyboard. The handler reads the two
// modes only after it has read terminalFd: storing the descriptor (release)
// after the modes are written, and reading it (acquire) in the handler, makes
// the modes' writes visible there. A lock-free atomic is safe in a handler;
// a volatile std::sig_atomic_t would order only itself, not the modes.
std::atomic<int> terminalFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);
termios savedMode;
termios waitingMode;

const int INTERRUPTS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};
struct sigaction savedActions[sizeof INTERRUPTS / sizeof INTERRUPTS[0]];

void onInterrupt(int signal);

void catchInterrupt(int signal) {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// Gives the terminal its mode back before the signal takes its usual effect.
// A stop (Ctrl-Z) returns here when the shell continues the program, which
// then goes back to waiting for the key.
void onInterrupt(int signal) {
  const int savedErrno = errno;
  const int fd = terminalFd.load(std::memory_order_acquire);
  tcsetattr(fd, TCSANOW, &savedMode);
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signal, &defaultAction, nullptr);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, signal);
  sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
  static_cast<void>(raise(signal));  // it cannot fail for a valid signal
  // Only a stop comes back here.
  tcsetattr(fd, TCSANOW, &waitingMode);
  catchInterrupt(signal);
  errno = savedErrno;
}

/// Non-canonical, no-echo mode for the life of the object; the terminal's
/// mode is restored when it ends, by an exception too, and on an interrupt.
class KeyMode {
 public:
  explicit KeyMode(int fd) {
    if (tcgetattr(fd, &savedMode) != 0) return;
    waitingMode = savedMode;
    waitingMode.c_lflag &= ~tcflag_t(ICANON | ECHO);
    waitingMode.c_cc[VMIN] = 1;
    waitingMode.c_cc[VTIME] = 0;
    terminalFd.store(fd, std::memory_order_release);  // before any handler can run
    for (std::size_t i = 0; i < std::size(INTERRUPTS); ++i) {
      sigaction(INTERRUPTS[i], nullptr, &savedActions[i]);
      // A signal ignored (as nohup ignores a hangup) stays ignored.
      if (savedActions[i].sa_handler != SIG_IGN) catchInterrupt(INTERRUPTS[i]);
    }
    active_ = true;
    // TCSANOW keeps keys typed ahead: they answer the pause.
    tcsetattr(fd, TCSANOW, &waitingMode);
  }
  ~KeyMode() {
    if (!active_) return;
    tcsetattr(terminalFd.load(std::memory_order_relaxed), TCSANOW, &savedMode);
    for (std::size_t i = 0; i < std::size(INTERRUPTS); ++i)
      sigaction(INTERRUPTS[i], &savedActions[i], nullptr);
    terminalFd.store(-1, std::memory_order_relaxed);  // no handler of ours is left
  }
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;

 private:
  bool active_ = false;
};

bool isUtf8Continuation(int byte) { return byte >= 0x80 && byte <= 0xBF; }

int utf8ContinuationCount(int lead) {
  if (lead >= 0xC0 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF7) return 3;
  return 0;
}

}  // namespace

Keyboard::Keyboard(int fd, std::ostream* tied) : fd_(fd), tied_(tied), terminal_(isatty(fd) == 1) {}

Keyboard::Keyboard(std::istream& in) : stream_(&in) {}

bool Keyboard::fill() {
  if (position_ == buffer_.size()) {
    buffer_.clear();
    position_ = 0;
  }
  if (tied_ != nullptr) tied_->flush();
  if (stream_ != nullptr) {
    char c;
    if (!stream_->get(c)) {
      if (stream_->bad()) readFailure();
      return false;
    }
    buffer_.push_back(c);
    return true;
  }
  char chunk[READ_CHUNK];
  for (;;) {
    const ssize_t count = read(fd_, chunk, sizeof chunk);
    if (count > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(count));
      return true;
    }
    if (count == 0) return false;
    if (errno == EBADF) return false;  // standard input closed: there is none
    if (errno != EINTR) readFailure();
  }
}

int Keyboard::nextByte() {
  if (position_ == buffer_.size() && !fill()) return -1;
  return static_cast<unsigned char>(buffer_[position_++]);
}

int Keyboard::peekByteWithin(int milliseconds) {
  if (position_ == buffer_.size()) {
    pollfd ready{fd_, POLLIN, 0};
    int count;
    do {
      count = poll(&ready, 1, milliseconds);
    } while (count < 0 && errno == EINTR);
    if (count <= 0 || !fill()) return -1;
  }
  return static_cast<unsigned char>(buffer_[position_]);
}

std::string Keyboard::readReply() {
  std::string line;
  for (;;) {
    const int byte = nextByte();
    if (byte < 0) {
      if (line.empty()) endOfInput();
      break;  // a last line without its line end is still a reply
    }
    if (byte == '\n') break;
    line.push_back(static_cast<char>(byte));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void Keyboard::waitForKey() {
  if (!terminal_) {
    nextByte();
    return;
  }
  KeyMode keyMode(fd_);
  const int first = nextByte();
  if (first >= 0) consumeRestOfKey(first);
}

// Cursor and function keys send ESC [ parameters final-byte (the Linux console
// also ESC [ [ letter) or ESC O letter; Alt with a key sends ESC and the key;
// a non-ASCII character comes as its UTF-8 bytes.
void Keyboard::consumeRestOfKey(int first) {
  if (first != ESCAPE) {
    consumeUtf8Rest(first);
    return;
  }
  const int second = takeByteWithin(KEY_SEQUENCE_WAIT_MS);
  if (second < 0) return;  // the Esc key alone
  if (second == 'O') {
    takeByteWithin(KEY_SEQUENCE_WAIT_MS);
    return;
  }
  if (second != '[') {
    consumeUtf8Rest(second);
    return;
  }
  if (peekByteWithin(KEY_SEQUENCE_WAIT_MS) == '[') {
    ++position_;
    takeByteWithin(KEY_SEQUENCE_WAIT_MS);
    return;
  }
  for (int i = 0; i < LONGEST_KEY_SEQUENCE; ++i) {
    const int byte = takeByteWithin(KEY_SEQUENCE_WAIT_MS);
    if (byte < 0 || (byte >= 0x40 && byte <= 0x7E)) return;  // the final byte ends it
  }
}

void Keyboard::consumeUtf8Rest(int lead) {
  for (int i = utf8ContinuationCount(lead); i > 0; --i) {
    if (!isUtf8Continuation(peekByteWithin(KEY_SEQUENCE_WAIT_MS))) return;
    ++position_;
  }
}

int Keyboard::takeByteWithin(int milliseconds) {
  const int byte = peekByteWithin(milliseconds);
  if (byte >= 0) ++position_;
  return byte;
}

}  // namespace kvalo
