// The platform's services on Windows.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>

#include "io/platform.h"

namespace kvalo {

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr char TEMPORARY_PREFIX[] = "kvl";
constexpr char END_OF_INPUT_KEY = '\x1a';  // Ctrl-Z

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The console behind a descriptor; null when it is a file, a pipe or a device.
HANDLE consoleOf(int fd) {
  const HANDLE handle = handleOf(fd);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return nullptr;
  return handle;
}

// The standard streams found closed at the start. A closed stream's
// descriptor stays taken on Windows, so no file takes its place.
bool closedAtStart[3] = {};

// The console's own input mode while a key is awaited. The control handler
// runs on a thread of its own: it reads savedMode only after keyConsole,
// which is stored (release) after savedMode is written.
std::atomic<HANDLE> keyConsole{nullptr};
DWORD savedMode = 0;

// Gives the console its mode back on Ctrl-C, Ctrl-Break or a closed window;
// the next handler, the system's own, then ends the program.
BOOL WINAPI onInterrupt(DWORD) {
  const HANDLE console = keyConsole.load(std::memory_order_acquire);
  if (console != nullptr) SetConsoleMode(console, savedMode);
  return FALSE;
}

// Keys that only change the next one; pressed alone they answer no pause.
bool isModifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

std::optional<FileIdentity> identityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information))
    return {};
  return FileIdentity{
      information.dwVolumeSerialNumber,
      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

// A stream on an open handle, which it then owns; null, the handle closed, on failure.
std::FILE* streamOf(HANDLE handle, int flags, const char* mode) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, mode);
  if (file == nullptr) _close(fd);
  return file;
}

}  // namespace

void useBinaryStandardStreams() {
  // Text mode would write every LF as CR LF and stop reading at a Ctrl-Z.
  for (const int fd : {0, 1, 2}) _setmode(fd, _O_BINARY);
}

void guardStandardStreams() {
  for (int fd = 0; fd < 3; ++fd) {
    const intptr_t handle = _get_osfhandle(fd);
    closedAtStart[fd] = handle == -1 || handle == -2;  // -2: no stream behind the descriptor
  }
}

bool wasClosedAtStart(int fd) { return fd >= 0 && fd < 3 && closedAtStart[fd]; }

// _isatty says yes to any character device, NUL included; only a console is a terminal.
bool isTerminal(int fd) { return consoleOf(fd) != nullptr; }

bool clearConsoleScreen() {
  const HANDLE screen = consoleOf(1);
  CONSOLE_SCREEN_BUFFER_INFO buffer;
  if (screen == nullptr || !GetConsoleScreenBufferInfo(screen, &buffer)) return false;
  const DWORD cells = static_cast<DWORD>(buffer.dwSize.X) * static_cast<DWORD>(buffer.dwSize.Y);
  const COORD topLeft = {0, 0};
  DWORD written = 0;
  return FillConsoleOutputCharacterA(screen, ' ', cells, topLeft, &written) &&
         FillConsoleOutputAttribute(screen, buffer.wAttributes, cells, topLeft, &written) &&
         SetConsoleCursorPosition(screen, topLeft);
}

std::tm localTimeOf(std::time_t moment) {
  std::tm local{};
  localtime_s(&local, &moment);
  return local;
}

long readSome(int fd, char* buffer, std::size_t size) {
  const int count = _read(fd, buffer, static_cast<unsigned>(size));
  // At a console Ctrl-Z typed at the start of a line ends the input, as
  // Ctrl-D does at a terminal; in a file or a pipe it is a byte like any other.
  if (count > 0 && buffer[0] == END_OF_INPUT_KEY && consoleOf(fd) != nullptr) return 0;
  if (count >= 0) return count;
  return errno == EBADF ? 0 : -1;  // standard input closed: there is none
}

// A console hands over whole key presses, not the bytes of escape sequences.
bool readableWithin(int, int) { return false; }

KeyMode::KeyMode(int fd) {
  const HANDLE console = consoleOf(fd);
  if (console == nullptr || !GetConsoleMode(console, &savedMode)) return;
  keyConsole.store(console, std::memory_order_release);
  // Processed input stays on, so that Ctrl-C still interrupts.
  const DWORD waitingMode = savedMode & ~DWORD(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
  SetConsoleCtrlHandler(onInterrupt, TRUE);
  active_ = true;
  SetConsoleMode(console, waitingMode);
}

KeyMode::~KeyMode() {
  if (!active_) return;
  SetConsoleMode(keyConsole.load(std::memory_order_relaxed), savedMode);
  SetConsoleCtrlHandler(onInterrupt, FALSE);
  keyConsole.store(nullptr, std::memory_order_relaxed);
}

bool waitForConsoleKeyPress(int fd) {
  const HANDLE console = consoleOf(fd);
  if (console == nullptr) return false;
  KeyMode keyMode(fd);
  for (;;) {
    INPUT_RECORD record;
    DWORD count = 0;
    // A console that cannot be read has no key to wait for.
    if (!ReadConsoleInputA(console, &record, 1, &count)) return true;
    if (count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !isModifier(record.Event.KeyEvent.wVirtualKeyCode))
      return true;
  }
}

// Windows has no names for the standard streams' files; < and > cannot stand
// in a file name, so these reach no file on disk.
constexpr const char* STANDARD_INPUT_NAME = "<standard input>";
constexpr const char* STANDARD_OUTPUT_NAME = "<standard output>";

std::string standardStreamName(int fd) {
  return fd == 0 ? STANDARD_INPUT_NAME : STANDARD_OUTPUT_NAME;
}

std::optional<FileIdentity> identityOf(const std::string& path) {
  if (path == STANDARD_INPUT_NAME) return identityOf(handleOf(0));
  if (path == STANDARD_OUTPUT_NAME) return identityOf(handleOf(1));
  if (path.find('\0') != std::string::npos) return {};
  // Backup semantics lets a directory be opened too; no access is asked for.
  const HANDLE handle = CreateFileA(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const std::optional<FileIdentity> identity = identityOf(handle);
  CloseHandle(handle);
  return identity;
}

std::optional<FileIdentity> identityOf(std::FILE* file) {
  return identityOf(handleOf(_fileno(file)));
}

bool isReadableRegularFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  // Looked at before it is opened: opening a pipe's name would connect to it.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return false;
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool regular = GetFileType(handle) == FILE_TYPE_DISK;  // not CON, NUL or a port
  CloseHandle(handle);
  return regular;
}

PathKind pathKindOf(const std::string& path) {
  if (path.find('\0') != std::string::npos) return PathKind::Missing;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    return PathKind::Other;
  // No access asked for: a pipe's name is looked at, not connected to.
  const HANDLE handle = CreateFileA(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return PathKind::RegularFile;  // there, but not to be opened
  const bool regular = GetFileType(handle) == FILE_TYPE_DISK;
  CloseHandle(handle);
  return regular ? PathKind::RegularFile : PathKind::Other;
}

std::size_t fileNameStart(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\:");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

std::FILE* openForWritingKeepingContents(const std::string& path, bool* created) {
  if (path.find('\0') != std::string::npos) return nullptr;  // would open some other file
  // Made here only if it was not there.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created != nullptr) *created = handle != INVALID_HANDLE_VALUE;
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
    handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return streamOf(handle, _O_WRONLY, "wb");
}

bool truncateOpenFile(std::FILE* file) {
  const int fd = _fileno(file);
  if (GetFileType(handleOf(fd)) != FILE_TYPE_DISK) return true;
  return _chsize_s(fd, 0) == 0;
}

std::FILE* openTemporaryFile() {
  char folder[MAX_PATH + 1];
  char name[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, TEMPORARY_PREFIX, 0, name) == 0)
    return nullptr;
  // GetTempFileName has made the file; from here it lives as long as its handle.
  const HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DeleteFileA(name);
    return nullptr;
  }
  return streamOf(handle, _O_RDWR, "w+b");
}

bool seekFile(std::FILE* file, std::uint64_t offset) {
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

}  // namespace kvalo
