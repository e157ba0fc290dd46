#pragma once
// The operating system's services behind the console, the keyboard and the
// files, in one place: everything above the io layer is the same on every
// system. platform_posix.cpp and platform_windows.cpp implement it; the build
// takes the one that fits the target.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kvalo {

/// Puts standard input, output and error in binary mode, so that every byte
/// the program writes arrives as written (a report's CR LF once, not CR CR LF)
/// and a typed or piped reply reads the same everywhere.
void useBinaryStandardStreams();

/// The descriptors of standard input and standard output.
constexpr int STANDARD_INPUT_DESCRIPTOR = 0;
constexpr int STANDARD_OUTPUT_DESCRIPTOR = 1;

/// Gives every standard stream that is closed when the program starts a
/// stand-in that reads nothing and takes every byte (the null device), so
/// that no file the program opens takes its descriptor and so its place;
/// wasClosedAtStart then tells which were closed. Called once, first.
void guardStandardStreams();

/// Whether the standard stream fd (0, 1 or 2) was closed when
/// guardStandardStreams ran; false when it did not run.
bool wasClosedAtStart(int fd);

/// Whether the descriptor (0, 1 or 2) is an interactive terminal or console.
bool isTerminal(int fd);

/// Clears a console through its own interface, where it has one (Windows);
/// false where the screen is cleared by control characters, or when the
/// console did not take the request.
bool clearConsoleScreen();

/// The local calendar time of a moment.
std::tm localTimeOf(std::time_t moment);

/// Reads what is there on the descriptor, waiting for at least one byte: the
/// count read, 0 at the end of input (a closed descriptor included), -1 when
/// the read failed.
long readSome(int fd, char* buffer, std::size_t size);

/// Whether a byte can be read from the terminal on fd within the time.
bool readableWithin(int fd, int milliseconds);

/// While it lives, the terminal on fd hands over each key as it is pressed,
/// without echo; its own mode comes back when the object ends, by an exception
/// too, and before an interrupt (Ctrl-C, a hangup) ends the program.
class KeyMode {
 public:
  explicit KeyMode(int fd);
  ~KeyMode();
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;

 private:
  bool active_ = false;
};

/// On a console that delivers key presses as events rather than bytes (the
/// Windows console), waits for one key press, extended keys included, in
/// KeyMode; false, with nothing read, where keys arrive as bytes on fd.
bool waitForConsoleKeyPress(int fd);

/// A file as the file system knows it, whatever name reached it.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// The identity of the file a name reaches; none when nothing can be found there.
std::optional<FileIdentity> identityOf(const std::string& path);

/// A name under which identityOf finds the file behind a standard stream
/// (0 input, 1 output), redirected or not.
std::string standardStreamName(int fd);

/// The identity of an open file.
std::optional<FileIdentity> identityOf(std::FILE* file);

/// Whether the name reaches a regular file that can be opened for reading;
/// the test neither waits on a pipe nor changes what it finds.
bool isReadableRegularFile(const std::string& path);

/// What a name reaches: nothing, a regular file, or something else (a
/// directory, a pipe, a device).
enum class PathKind { Missing, RegularFile, Other };
/// The kind of what the name reaches, without opening it.
PathKind pathKindOf(const std::string& path);

/// Where the last component of a path begins: after its last directory
/// separator (and, on Windows, after a drive's colon); 0 without one.
std::size_t fileNameStart(std::string_view path);

/// Opens a file for writing in binary mode, creating it when missing but not
/// truncating it, so that it can be told apart from the files it must not be
/// before anything of it is lost; null when it cannot be opened. When created
/// is given, it tells whether this call made the file.
std::FILE* openForWritingKeepingContents(const std::string& path, bool* created = nullptr);

/// Empties a file opened by openForWritingKeepingContents; a pipe or a device
/// has nothing to empty. False when emptying failed.
bool truncateOpenFile(std::FILE* file);

/// A new file for the program's scratch data, read and written in binary,
/// in the user's temporary folder and gone when it is closed or the program
/// ends; null when none can be had.
std::FILE* openTemporaryFile();

/// Moves an open file's position to a byte from its start, also past 2 GB;
/// false when it cannot.
bool seekFile(std::FILE* file, std::uint64_t offset);

}  // namespace kvalo
