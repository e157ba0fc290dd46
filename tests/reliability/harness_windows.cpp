// The runner of the sandbox on Windows: CreateProcess with three pipes. The
// replies are typed by a thread of their own, so that a child that writes a
// lot before it reads can never hold both sides in a full pipe.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "harness.h"

namespace kvalo::reliability {

namespace {

// Far above any run of the tests; a run still going then is hanging.
constexpr auto RUN_TIME_LIMIT = std::chrono::seconds(120);
constexpr auto IDLE_WAIT = std::chrono::milliseconds(2);
constexpr DWORD READ_CHUNK = 65536;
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

// Reads what is waiting in the pipe without blocking; closes it at its end.
void drain(HANDLE& pipe, std::string& into) {
  DWORD available = 0;
  if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
    closeIfOpen(pipe);  // every writer has gone
    return;
  }
  while (available > 0) {
    char chunk[READ_CHUNK];
    DWORD count = 0;
    if (!ReadFile(pipe, chunk, available < READ_CHUNK ? available : READ_CHUNK, &count, nullptr) ||
        count == 0) {
      closeIfOpen(pipe);
      return;
    }
    into.append(chunk, count);
    available -= count;
  }
}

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
                     const std::vector<std::string>& arguments) const {
  HANDLE in = nullptr, out = nullptr, err = nullptr;
  HANDLE childIn = nullptr, childOut = nullptr, childErr = nullptr;
  if (end != InputEnd::NeverOpen) makePipe(in, childIn, true);
  if (standardOutput.empty()) {
    makePipe(out, childOut, false);
  } else {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    childOut =
        CreateFileW(standardOutput.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (childOut == INVALID_HANDLE_VALUE) throw std::runtime_error("standard output file");
  }
  makePipe(err, childErr, false);

  std::string commandLine = quoted(KVALO_BINARY);
  for (const std::string& argument : arguments) commandLine += " " + quoted(argument);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childIn;  // null with NeverOpen: the child has no standard input
  startup.hStdOutput = childOut;
  startup.hStdError = childErr;
  PROCESS_INFORMATION child{};
  const std::string directory = dir_.string();
  const BOOL started = CreateProcessA(KVALO_BINARY, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, directory.c_str(), &startup, &child);
  closeIfOpen(childIn);
  closeIfOpen(childOut);
  closeIfOpen(childErr);
  if (!started) throw std::runtime_error("CreateProcess " + std::string(KVALO_BINARY));
  CloseHandle(child.hThread);

  Outcome outcome;
  Typist typist;
  std::size_t step = 0;
  const auto deadline = std::chrono::steady_clock::now() + RUN_TIME_LIMIT;
  bool killed = false;
  while (out != nullptr || err != nullptr) {
    if (std::chrono::steady_clock::now() > deadline) {
      TerminateProcess(child.hProcess, KILLED_STATUS);
      outcome.err += "\n(killed: the run took too long)";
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
    const std::size_t before = outcome.out.size() + outcome.err.size();
    if (out != nullptr) drain(out, outcome.out);
    if (err != nullptr) drain(err, outcome.err);
    if (outcome.out.size() + outcome.err.size() == before) std::this_thread::sleep_for(IDLE_WAIT);
  }
  // A typist still blocked on a child that stopped reading is freed by its end.
  WaitForSingleObject(child.hProcess, INFINITE);
  typist.finish();
  closeIfOpen(in);
  closeIfOpen(out);
  closeIfOpen(err);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  outcome.status = killed ? -1 : static_cast<int>(status);
  return outcome;
}

// Windows has no user to whom every file is open; a read-only file is read-only.
bool runningAsRoot() { return false; }

}  // namespace kvalo::reliability
