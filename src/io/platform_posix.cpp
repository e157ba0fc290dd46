// The platform's services on a POSIX system.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include "io/platform.h"

namespace kvalo {

namespace {

constexpr mode_t NEW_FILE_PERMISSIONS = 0666;  // narrowed by the umask

// The terminal's own mode while a key is awaited. A signal handler must reach
// it, so it lives here rather than in the KeyMode. The handler reads the two
// modes only after it has read terminalFd: storing the descriptor (release)
// after the modes are written, and reading it (acquire) in the handler, makes
// the modes' writes visible there. A lock-free atomic is safe in a handler;
// a volatile std::sig_atomic_t would order only itself, not the modes.
std::atomic<int> terminalFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);
termios savedMode;
termios waitingMode;

const int INTERRUPTS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};
struct sigaction savedActions[std::size(INTERRUPTS)];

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

// The standard streams found closed at the start.
bool closedAtStart[3] = {};

std::optional<FileIdentity> identityOf(const struct stat& status) {
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

void useBinaryStandardStreams() {}  // POSIX streams carry bytes unchanged

void guardStandardStreams() {
  for (int fd = 0; fd < static_cast<int>(std::size(closedAtStart)); ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closedAtStart[fd] = true;
    // The lowest free descriptor is this one: the streams before it are open.
    const int held = open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    if (held < 0 || held == fd) continue;
    dup2(held, fd);
    close(held);
  }
}

bool wasClosedAtStart(int fd) {
  return fd >= 0 && fd < static_cast<int>(std::size(closedAtStart)) && closedAtStart[fd];
}

bool isTerminal(int fd) { return isatty(fd) == 1; }

bool clearConsoleScreen() { return false; }

std::tm localTimeOf(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return local;
}

long readSome(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = read(fd, buffer, size);
    if (count >= 0) return static_cast<long>(count);
    if (errno == EBADF) return 0;  // standard input closed: there is none
    if (errno != EINTR) return -1;
  }
}

bool readableWithin(int fd, int milliseconds) {
  pollfd ready{fd, POLLIN, 0};
  int count;
  do {
    count = poll(&ready, 1, milliseconds);
  } while (count < 0 && errno == EINTR);
  return count > 0;
}

KeyMode::KeyMode(int fd) {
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

KeyMode::~KeyMode() {
  if (!active_) return;
  tcsetattr(terminalFd.load(std::memory_order_relaxed), TCSANOW, &savedMode);
  for (std::size_t i = 0; i < std::size(INTERRUPTS); ++i)
    sigaction(INTERRUPTS[i], &savedActions[i], nullptr);
  terminalFd.store(-1, std::memory_order_relaxed);  // no handler of ours is left
}

bool waitForConsoleKeyPress(int /*fd*/) { return false; }  // a terminal sends bytes

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat status {};
  if (path.find('\0') != std::string::npos || stat(path.c_str(), &status) != 0) return {};
  return identityOf(status);
}

std::string standardStreamName(int fd) { return fd == 0 ? "/dev/stdin" : "/dev/stdout"; }

std::optional<FileIdentity> identityOf(std::FILE* file) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0) return {};
  return identityOf(status);
}

bool isReadableRegularFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;  // could name no file
  // Non-blocking, so that a name of a pipe cannot hang the question.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  close(fd);
  return regular;
}

PathKind pathKindOf(const std::string& path) {
  struct stat status {};
  if (path.find('\0') != std::string::npos || stat(path.c_str(), &status) != 0)
    return PathKind::Missing;
  return S_ISREG(status.st_mode) ? PathKind::RegularFile : PathKind::Other;
}

std::size_t fileNameStart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::FILE* openForWritingKeepingContents(const std::string& path, bool* created) {
  if (path.find('\0') != std::string::npos) return nullptr;  // would open some other file
  // Made here only if it was not there; a name that exists, or a link to a
  // file not there yet, is opened as before and counts as not made here.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, NEW_FILE_PERMISSIONS);
  if (created != nullptr) *created = fd >= 0;
  if (fd < 0 && errno == EEXIST)
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, NEW_FILE_PERMISSIONS);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) close(fd);
  return file;
}

bool truncateOpenFile(std::FILE* file) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0) return false;
  return !S_ISREG(status.st_mode) || ftruncate(fileno(file), 0) == 0;
}

std::FILE* openTemporaryFile() { return std::tmpfile(); }

bool seekFile(std::FILE* file, std::uint64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace kvalo
