/*
 * Runs programs as child processes for tests. The constructor resolves the program on PATH and
 * builds its environment, with the given changes applied, before it forks; the child's stdout and
 * stderr can be captured in memory files. waitForExit reaps the child and keeps its status,
 * waiting on a pidfd when one was opened and sleeping in short steps otherwise. stop sends SIGTERM
 * and then SIGKILL, and the destructor calls it before closing the descriptors; runCommand puts
 * these together into one run with a time limit.
 */
#include "tests/support/x/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace torvelin::testing {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// errno is read when this throws, so callers must reach it before any other call can change errno.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// An empty PATH entry stands for the current folder: with PATH "a::b" the search tries a, then
// ".", then b. A name with a slash is taken as it is.
std::string findOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string dir = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw std::runtime_error("not found on PATH: " + name);
}

// Entries named in `changes` are dropped first, and then only the changes that hold a value are
// added back, so a change with no value removes the variable.
std::vector<std::string> changedEnvironment(const Environment& changes) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (!changes.contains(text.substr(0, text.find('=')))) result.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (value) result.push_back(name + "=" + *value);
  }
  return result;
}

// The pointers point into the strings' own buffers, so `strings` must outlive the result and must
// not be resized; the final nullptr ends the list, as execve expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// A status that is neither an exit nor a signal leaves `status` as it was constructed.
ExitStatus decode(int wstatus) {
  ExitStatus status;
  if (WIFEXITED(wstatus)) {
    status.exited = true;
    status.code = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    status.signal = WTERMSIG(wstatus);
  }
  return status;
}

// A file in memory for a captured stream: unlike a pipe it never fills up
// however much the child writes, and needs no folder.
int captureFile(const char* name) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) fail("memfd_create");
  return fd;
}

// pread reads from offset 0 whatever the child's writes did to the shared file position, so the
// whole capture is returned and can be read again.
std::string readCaptured(int fd) {
  std::string text;
  if (fd < 0) return text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  return text;
}

// Setting -1 lets the error paths and the destructor call this on the same descriptor without
// closing it twice.
void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

void changeOwnEnvironment(const Environment& changes) {
  for (const auto& [name, value] : changes) {
    const int result = value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    if (result != 0) fail("setenv " + name);
  }
}

std::string describe(const ExitStatus& status) {
  if (status.exited) return "exit status " + std::to_string(status.code);
  return std::string("killed by signal ") + ::strsignal(status.signal);
}

ChildProcess::ChildProcess(std::vector<std::string> argv, Options options) {
  if (argv.empty()) throw std::invalid_argument("ChildProcess: no program to run");
  // Everything the child needs is made before the fork: between fork and
  // exec it only makes async-signal-safe calls.
  const std::string path = findOnPath(argv.front());
  std::vector<std::string> environment = changedEnvironment(options.environment);
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envPointers = pointers(environment);
  const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (input < 0) fail("open /dev/null");
  try {
    if (options.captureOutput) outFd_ = captureFile("stdout");
    if (options.captureError) errFd_ = captureFile("stderr");
  } catch (...) {
    ::close(input);
    closeIfOpen(outFd_);
    throw;
  }
  const int inherit = options.inheritFd;
  const std::vector<int> ignored = options.ignoredSignals;
  const int out = outFd_;
  const int err = errFd_;
  const pid_t parent = ::getpid();

  pid_ = ::fork();
  if (pid_ == 0) {
    // SIGTERM rather than SIGKILL, so that an X server still removes its
    // lock file and socket.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);  // the parent died before the line above
    // dup2 leaves the copies without close-on-exec.
    if (::dup2(input, STDIN_FILENO) < 0) ::_exit(127);
    if (out >= 0 && ::dup2(out, STDOUT_FILENO) < 0) ::_exit(127);
    if (err >= 0 && ::dup2(err, STDERR_FILENO) < 0) ::_exit(127);
    // Clearing the descriptor flags removes close-on-exec, so this one descriptor survives execve.
    if (inherit >= 0 && ::fcntl(inherit, F_SETFD, 0) != 0) ::_exit(127);
    // An ignored signal stays ignored across exec.
    for (const int number : ignored) {
      if (::signal(number, SIG_IGN) == SIG_ERR) ::_exit(127);
    }
    ::execve(path.c_str(), argvPointers.data(), envPointers.data());
    ::_exit(127);
  }
  // close can overwrite errno, so the fork error is saved first and restored for fail.
  const int forkError = errno;
  ::close(input);
  if (pid_ < 0) {
    closeIfOpen(outFd_);
    closeIfOpen(errFd_);
    errno = forkError;
    fail("fork");
  }
  // If this fails, pidFd_ is negative and waitForExit falls back to sleeping.
  pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

ChildProcess::~ChildProcess() {
  try {
    stop();
  } catch (const std::exception&) {
    // Someone else reaped it: nothing is left to end.
  }
  closeIfOpen(pidFd_);
  closeIfOpen(outFd_);
  closeIfOpen(errFd_);
}

// The status is cached because a pid can be reaped only once; later calls return it without
// calling waitpid.
std::optional<ExitStatus> ChildProcess::waitForExit(milliseconds timeout) {
  if (status_) return status_;
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    int wstatus = 0;
    const pid_t reaped = ::waitpid(pid_, &wstatus, WNOHANG);
    if (reaped == pid_) {
      status_ = decode(wstatus);
      return status_;
    }
    if (reaped < 0 && errno != EINTR) fail("waitpid");
    // Rounding up keeps a short remainder waiting: 0.3 ms left becomes 1 ms, not a busy 0.
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (pidFd_ >= 0) {
      pollfd ended{pidFd_, POLLIN, 0};
      ::poll(&ended, 1, static_cast<int>(left.count()));  // EINTR: look again
    } else {
      std::this_thread::sleep_for(std::min(left, milliseconds(5)));
    }
  }
}

// With no child or a known status this does nothing. Otherwise the child gets `grace` to end after
// SIGTERM, then SIGKILL and up to ten seconds more.
void ChildProcess::stop(milliseconds grace) {
  if (pid_ <= 0 || status_) return;
  ::kill(pid_, SIGTERM);
  if (waitForExit(grace)) return;
  ::kill(pid_, SIGKILL);
  waitForExit(std::chrono::seconds(10));
}

std::string ChildProcess::standardOutput() const { return readCaptured(outFd_); }
std::string ChildProcess::standardError() const { return readCaptured(errFd_); }

CommandResult runCommand(std::vector<std::string> argv, const Environment& environment, milliseconds timeout) {
  ChildProcess child(std::move(argv), {.environment = environment, .captureOutput = true, .captureError = true});
  CommandResult result;
  if (std::optional<ExitStatus> status = child.waitForExit(timeout)) {
    result.status = *status;
  } else {
    // A grace of 0 sends SIGKILL straight after SIGTERM, and the result records SIGKILL whichever
    // signal actually ended the child.
    child.stop(milliseconds(0));
    result.status.signal = SIGKILL;
  }
  result.standardOutput = child.standardOutput();
  result.standardError = child.standardError();
  return result;
}

}  // namespace torvelin::testing
