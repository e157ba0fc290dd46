// The runner of the sandbox on a POSIX system: fork, exec, pipes and poll.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>

#include "harness/harness.h"

namespace kvalo::harness {

namespace {

// Far above any run of the tests, sanitizers included; a run still going
// then is hanging.
constexpr auto RUN_TIME_LIMIT = std::chrono::seconds(120);
constexpr int POLL_MILLISECONDS = 100;
constexpr std::size_t READ_CHUNK = 65536;

// The parent's ends of the child's three standard streams.
struct Pipes {
  int in = -1;
  int out = -1;
  int err = -1;
};

void closeIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads what is there; closes the descriptor at its end.
void drain(int& fd, std::string& into) {
  char chunk[READ_CHUNK];
  const ssize_t n = read(fd, chunk, sizeof chunk);
  if (n > 0) {
    into.append(chunk, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    closeIfOpen(fd);
  }
}

pid_t start(const fs::path& dir, Pipes& pipes, bool inputOpen, const fs::path& standardOutput,
            const std::vector<std::string>& arguments, const fs::path& standardInput) {
  const bool outputClosed = standardOutput == CLOSED_STREAM;
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (!standardOutput.empty() && !outputClosed) {
      close(out[1]);
      out[1] = open(standardOutput.c_str(), O_WRONLY);
      if (out[1] < 0) _exit(127);
    }
    if (!standardInput.empty()) {
      close(in[0]);
      in[0] = open(standardInput.c_str(), O_RDONLY);
      if (in[0] < 0) _exit(127);
    }
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (!inputOpen) close(STDIN_FILENO);
    if (outputClosed) close(STDOUT_FILENO);
    std::vector<char*> argv = {const_cast<char*>(KVALO_BINARY)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(KVALO_BINARY, argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  pipes = {in[1], out[0], err[0]};
  if (!inputOpen || !standardInput.empty()) closeIfOpen(pipes.in);
  if (!standardOutput.empty()) closeIfOpen(pipes.out);
  if (pipes.in >= 0) fcntl(pipes.in, F_SETFL, O_NONBLOCK);
  return child;
}

int statusOf(pid_t child, bool killed) {
  int status = 0;
  if (killed) kill(child, SIGKILL);
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : -1000;
}

}  // namespace

Outcome Sandbox::run(const std::vector<Step>& steps, InputEnd end, const fs::path& standardOutput,
                     const std::vector<std::string>& arguments,
                     const fs::path& standardInput) const {
  // A reply the program has stopped reading must not end the test with it.
  signal(SIGPIPE, SIG_IGN);
  Pipes pipes;
  const pid_t child =
      start(dir_, pipes, end != InputEnd::NeverOpen, standardOutput, arguments, standardInput);
  Outcome outcome;
  std::size_t step = 0;
  std::size_t typedSoFar = 0;  // of the current step's text
  bool acted = false;
  const auto deadline = std::chrono::steady_clock::now() + RUN_TIME_LIMIT;
  while (pipes.out >= 0 || pipes.err >= 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      outcome.status = statusOf(child, true);
      outcome.err += "\n(killed: the run took too long)";
      closeIfOpen(pipes.in);
      closeIfOpen(pipes.out);
      closeIfOpen(pipes.err);
      return outcome;
    }
    // Type the current step once its text has shown.
    while (step < steps.size() && outcome.out.find(steps[step].awaited) != std::string::npos) {
      if (!acted && steps[step].action) steps[step].action();
      acted = true;
      const std::string& typed = steps[step].typed;
      if (typedSoFar < typed.size() && pipes.in >= 0) {
        const ssize_t n = ::write(pipes.in, typed.data() + typedSoFar, typed.size() - typedSoFar);
        if (n > 0) typedSoFar += static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
          closeIfOpen(pipes.in);                                // it stopped reading
        if (typedSoFar < typed.size() && pipes.in >= 0) break;  // the pipe is full
      }
      ++step;
      typedSoFar = 0;
      // cppcheck-suppress redundantAssignment ; the break above keeps acted for the next turn
      acted = false;
    }
    if (step == steps.size()) closeIfOpen(pipes.in);

    pollfd watched[2] = {{pipes.out, POLLIN, 0}, {pipes.err, POLLIN, 0}};
    if (poll(watched, 2, POLL_MILLISECONDS) < 0 && errno != EINTR) break;
    if (pipes.out >= 0 && (watched[0].revents & (POLLIN | POLLHUP))) drain(pipes.out, outcome.out);
    if (pipes.err >= 0 && (watched[1].revents & (POLLIN | POLLHUP))) drain(pipes.err, outcome.err);
  }
  closeIfOpen(pipes.in);
  outcome.status = statusOf(child, false);
  return outcome;
}

bool runningAsRoot() { return geteuid() == 0; }

}  // namespace kvalo::harness
