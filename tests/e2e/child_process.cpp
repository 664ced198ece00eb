/*
 * Starts a child process with fork and execve, waits for it with a deadline, and ends it with
 * SIGTERM and then SIGKILL. The constructor resolves the path, merges the environment and builds
 * the pointer arrays before forking, then opens a pidfd so that waiting can poll instead of
 * sleeping. waitForExit keeps the decoded status in status_, so stop returns at once after the
 * child has been reaped. runCommand combines these for short commands.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace torvelin::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// A name with a slash is used as given; otherwise each PATH entry is tried in order, an empty
// entry meaning the current directory: "a::b" tries a/name, ./name, then b/name. Without PATH,
// /usr/bin:/bin is searched.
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

// Copies each environ entry whose name is not overridden, then appends every override, so an
// override replaces its same-named entry rather than adding a duplicate.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& overrides) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (!overrides.contains(name)) merged.push_back(text);
  }
  for (const auto& [name, value] : overrides) merged.push_back(name + "=" + value);
  return merged;
}

// The pointers point into `strings`, which must outlive them unchanged; the trailing nullptr ends
// the array as execve requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// A normal exit sets exited and code; a signal sets only signal; any other wait status keeps the
// defaults.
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

}  // namespace

std::string describe(const ExitStatus& status) {
  if (status.exited) return "exit status " + std::to_string(status.code);
  return std::string("killed by signal ") + ::strsignal(status.signal);
}

ChildProcess::ChildProcess(std::vector<std::string> argv,
                           const std::map<std::string, std::string>& environment, int inheritFd) {
  // Everything the child needs is built before the fork: between fork and
  // exec it only makes async-signal-safe calls.
  std::string path = findOnPath(argv.at(0));
  std::vector<std::string> env = mergedEnvironment(environment);
  std::vector<char*> argvPointers = pointers(argv);
  std::vector<char*> envPointers = pointers(env);
  // Taken before the fork so that the child can tell whether this process has already died.
  const pid_t parent = ::getpid();

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // lets Xvfb remove its lock and socket
    // If the parent died before prctl ran, no death signal will come, and getppid no longer names
    // it.
    if (::getppid() != parent) ::_exit(127);  // the test died before the line above
    // Clearing FD_CLOEXEC keeps this descriptor open across execve.
    if (inheritFd >= 0) ::fcntl(inheritFd, F_SETFD, 0);
    ::execve(path.c_str(), argvPointers.data(), envPointers.data());
    ::_exit(127);
  }
  // If pidfd_open fails, pidFd_ stays negative and waitForExit sleeps in short steps instead.
  pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

ChildProcess::~ChildProcess() {
  stop();
  // Closed only after stop, because stop waits by polling this descriptor.
  if (pidFd_ >= 0) ::close(pidFd_);
}

std::optional<ExitStatus> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  // A reaped pid cannot be waited on again, so the cached status is returned.
  if (status_) return status_;
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    int wstatus = 0;
    // WNOHANG only checks; the poll or sleep below does the waiting.
    const pid_t reaped = ::waitpid(pid_, &wstatus, WNOHANG);
    if (reaped == pid_) {
      status_ = decode(wstatus);
      return status_;
    }
    // A result of 0 means still running, and EINTR retries; both go on to the deadline check.
    if (reaped < 0 && errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // With a zero timeout this returns nullopt after the single check.
    if (left.count() <= 0) return std::nullopt;
    if (pidFd_ >= 0) {
      // Whether poll wakes on the exit or on the deadline, the loop goes back to waitpid.
      pollfd ready{pidFd_, POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(left.count()));
    } else {
      // Kernels without pidfd: look again shortly.
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
    }
  }
}

void ChildProcess::stop() {
  // Nothing to signal without a child or once its status is known.
  if (pid_ <= 0 || status_) return;
  ::kill(pid_, SIGTERM);
  // SIGTERM gets three seconds; if the child still runs, SIGKILL and up to ten more.
  if (waitForExit(std::chrono::seconds(3))) return;
  ::kill(pid_, SIGKILL);
  waitForExit(std::chrono::seconds(10));
}

ExitStatus runCommand(std::vector<std::string> argv, const std::map<std::string, std::string>& environment,
                      std::chrono::milliseconds timeout) {
  ChildProcess child(std::move(argv), environment);
  if (std::optional<ExitStatus> status = child.waitForExit(timeout)) return *status;
  child.stop();
  ExitStatus overran;
  // An overrun reports as killed by SIGKILL, whatever ended it after stop.
  overran.signal = SIGKILL;
  return overran;
}

}  // namespace torvelin::e2e
