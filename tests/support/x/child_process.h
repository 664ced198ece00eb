#pragma once

// A program run by a test or a benchmark as a child process: nothing it
// starts outlives the object that started it, even when this process dies
// first.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torvelin::testing {

// Changes to this process's environment for a child: a value sets the
// variable, nullopt removes it.
using Environment = std::map<std::string, std::optional<std::string>>;

// Makes `changes` to this process's own environment, for a toolkit that runs
// in this process and for the children that inherit it.
void changeOwnEnvironment(const Environment& changes);

// How a child process ended.
struct ExitStatus {
  bool exited = false;  // false: killed by `signal`
  int code = 0;
  int signal = 0;

  bool ok() const { return exited && code == 0; }
  bool exitedWith(int expected) const { return exited && code == expected; }
};
// "exit status 1", "killed by signal Terminated".
std::string describe(const ExitStatus& status);

class ChildProcess {
 public:
  struct Options {
    Environment environment{};
    // Keep the child's standard output or error for standardOutput() and
    // standardError() instead of passing on this process's own.
    bool captureOutput = false;
    bool captureError = false;
    // A descriptor of this process, opened close-on-exec, that is to stay
    // open in the child under the same number; -1 for none.
    int inheritFd = -1;
    // Signals the child starts with ignored, as a shell starts a background
    // job with SIGINT ignored.
    std::vector<int> ignoredSignals{};
  };

  // Runs `argv[0]` (a path, or a name looked up on PATH) with `argv`, its
  // standard input on /dev/null. The child gets SIGTERM if the thread that
  // started it ends first (a crash, an abort, a ctest timeout). Throws if it
  // cannot be started.
  ChildProcess(std::vector<std::string> argv, Options options);
  explicit ChildProcess(std::vector<std::string> argv) : ChildProcess(std::move(argv), Options{}) {}
  // Ends the child as stop() does and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The status once the child has ended, waiting up to `timeout` for it;
  // nullopt while it still runs.
  std::optional<ExitStatus> waitForExit(std::chrono::milliseconds timeout);

  // Ends the child if it still runs: SIGTERM, which lets it clean up (an X
  // server removes its lock file and socket), then SIGKILL after `grace`.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(3));

  // What the child wrote so far to a captured stream; empty when not captured.
  std::string standardOutput() const;
  std::string standardError() const;

 private:
  pid_t pid_ = -1;
  int pidFd_ = -1;   // readable once the child has ended; -1 on kernels without pidfd
  int outFd_ = -1;   // in-memory files holding the captured streams
  int errFd_ = -1;
  std::optional<ExitStatus> status_;
};

// A short command run to its end.
struct CommandResult {
  ExitStatus status;  // a command that overran its time shows as killed by SIGKILL
  std::string standardOutput;
  std::string standardError;
};
CommandResult runCommand(std::vector<std::string> argv, const Environment& environment,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace torvelin::testing
