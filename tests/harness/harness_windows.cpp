// The runner of the sandbox on Windows: CreateProcess, the replies through a
// pipe typed by a thread of their own, standard output and error into files
// read as they grow.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <thread>

#include "file_testing.h"
#include "harness/harness.h"

namespace kvalo::harness {

namespace {

// Far above any run of the tests; a run still going then is hanging.
constexpr auto RUN_TIME_LIMIT = std::chrono::seconds(120);
// How often the child's output is looked at while it runs.
constexpr DWORD LOOK_INTERVAL_MS = 5;
constexpr DWORD READ_CHUNK = 1 << 16;
constexpr UINT KILLED_STATUS = 1000;

void closeIfOpen(HANDLE& handle) {
  if (handle != nullptr) CloseHandle(handle);
  handle = nullptr;
}

// A pipe whose one end the child inherits: childReads says which end.
void makePipe(HANDLE& parentEnd, HANDLE& childEnd, bool childReads) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) throw std::runtime_error("CreatePipe");
  parentEnd = childReads ? writeEnd : readEnd;
  childEnd = childReads ? readEnd : writeEnd;
  SetHandleInformation(parentEnd, HANDLE_FLAG_INHERIT, 0);
}

// One argument as the C runtime's command-line parser reads it back.
std::string quoted(const std::string& argument) {
  std::string text = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    text += c;
    backslashes = 0;
  }
  text.append(2 * backslashes, '\\');
  return text + "\"";
}

// A file the child writes one of its streams to, read as it grows.
class Capture {
 public:
  explicit Capture(const fs::path& path) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    constexpr DWORD SHARED = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    childEnd_ = CreateFileW(path.c_str(), GENERIC_WRITE, SHARED, &inherited, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    reader_ = CreateFileW(path.c_str(), GENERIC_READ, SHARED, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (childEnd_ == INVALID_HANDLE_VALUE || reader_ == INVALID_HANDLE_VALUE)
      throw std::runtime_error("capture file " + path.string());
  }
  ~Capture() {
    closeIfOpen(childEnd_);
    closeIfOpen(reader_);
  }
  HANDLE childEnd() const { return childEnd_; }
  void closeChildEnd() { closeIfOpen(childEnd_); }
  /// Adds what the child has written since the last look.
  void readInto(std::string& text) {
    char chunk[READ_CHUNK];
    DWORD count = 0;
    while (ReadFile(reader_, chunk, sizeof chunk, &count, nullptr) && count > 0)
      text.append(chunk, count);
  }

 private:
  HANDLE childEnd_ = nullptr;
  HANDLE reader_ = nullptr;
};

// Types one step's text; the flag says when it is done, or the child stopped reading.
class Typist {
 public:
  ~Typist() { finish(); }
  bool busy() const { return thread_.joinable() && !done_; }
  void type(HANDLE pipe, const std::string& text) {
    finish();
    done_ = false;
    thread_ = std::thread([this, pipe, text] {
      DWORD written = 0;
      for (std::size_t at = 0; at < text.size(); at += written) {
        const DWORD size = static_cast<DWORD>(text.size() - at);
        if (!WriteFile(pipe, text.data() + at, size, &written, nullptr) || written == 0) break;
      }
      done_ = true;
    });
  }
  void finish() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  std::atomic<bool> done_{true};
};

}  // namespace

Outcome Sandbox::run(const std::vector<Step>& steps, InputEnd end, const fs::path& standardOutput,
                     const std::vector<std::string>& arguments,
                     const fs::path& standardInput) const {
  const bool outputClosed = standardOutput == CLOSED_STREAM;
  // The two output streams go to files outside the working directory: a
  // child writing a console line at a time into a pipe takes a trip through
  // the system for each under Wine, a hundred times slower than into a file.
  const fs::path captures = newScratchDirectory("kvalo-streams");
  std::optional<Capture> out;
  if (standardOutput.empty()) out.emplace(captures / "stdout");
  Capture err(captures / "stderr");
  HANDLE in = nullptr;
  HANDLE childIn = nullptr;
  SECURITY_ATTRIBUTES inheritedInput{sizeof inheritedInput, nullptr, TRUE};
  if (!standardInput.empty()) {
    // Backup semantics opens a directory too, whose reads then fail.
    childIn = CreateFileW(standardInput.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritedInput,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (childIn == INVALID_HANDLE_VALUE) throw std::runtime_error("standard input file");
  } else if (end != InputEnd::NeverOpen) {
    makePipe(in, childIn, true);
  }
  HANDLE childOut = out ? out->childEnd() : nullptr;
  if (!out && !outputClosed) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    childOut =
        CreateFileW(standardOutput.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (childOut == INVALID_HANDLE_VALUE) throw std::runtime_error("standard output file");
  }

  std::string commandLine = quoted(KVALO_BINARY);
  for (const std::string& argument : arguments) commandLine += " " + quoted(argument);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childIn;  // null with NeverOpen: the child has no standard input
  startup.hStdOutput = childOut;
  startup.hStdError = err.childEnd();
  PROCESS_INFORMATION child{};
  const std::string directory = dir_.string();
  const BOOL started = CreateProcessA(KVALO_BINARY, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, directory.c_str(), &startup, &child);
  closeIfOpen(childIn);
  if (out) {
    out->closeChildEnd();
  } else {
    closeIfOpen(childOut);
  }
  err.closeChildEnd();
  if (!started) throw std::runtime_error("CreateProcess " + std::string(KVALO_BINARY));
  CloseHandle(child.hThread);

  Outcome outcome;
  bool killed = false;
  {
    Typist typist;
    std::size_t step = 0;
    const auto deadline = std::chrono::steady_clock::now() + RUN_TIME_LIMIT;
    bool running = true;
    while (running) {
      running = WaitForSingleObject(child.hProcess, LOOK_INTERVAL_MS) == WAIT_TIMEOUT;
      if (out) out->readInto(outcome.out);
      if (running && std::chrono::steady_clock::now() > deadline) {
        TerminateProcess(child.hProcess, KILLED_STATUS);
        WaitForSingleObject(child.hProcess, INFINITE);
        killed = true;
        break;
      }
      // Type the current step once its text has shown.
      if (!typist.busy() && step < steps.size() &&
          outcome.out.find(steps[step].awaited) != std::string::npos) {
        if (steps[step].action) steps[step].action();
        if (in != nullptr && !steps[step].typed.empty()) typist.type(in, steps[step].typed);
        ++step;
      }
      if (step == steps.size() && !typist.busy() && in != nullptr) {
        typist.finish();
        closeIfOpen(in);
      }
    }
    // A typist still blocked on a child that stopped reading was freed by its end.
    closeIfOpen(in);
  }
  if (out) out->readInto(outcome.out);
  err.readInto(outcome.err);
  if (killed) outcome.err += "\n(killed: the run took too long)";
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  outcome.status = killed ? -1 : static_cast<int>(status);
  out.reset();
  std::error_code ignored;
  fs::remove_all(captures, ignored);
  return outcome;
}

// Whether the tests run with powers to which no file is read-only: a file
// marked read-only that still opens for writing says so (Wine run by root).
bool runningAsRoot() {
  static const bool unlimited = [] {
    const fs::path probe = newScratchDirectory("kvalo-read-only") / "probe";
    std::ofstream(probe) << "probe";
    fs::permissions(probe, fs::perms::owner_read);
    const HANDLE handle = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool writable = handle != INVALID_HANDLE_VALUE;
    if (writable) CloseHandle(handle);
    fs::permissions(probe, fs::perms::owner_all);
    std::error_code ignored;
    fs::remove_all(probe.parent_path(), ignored);
    return writable;
  }();
  return unlimited;
}

}  // namespace kvalo::harness
