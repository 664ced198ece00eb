#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace torvelin::e2e {

// How a child process ended.
struct ExitStatus {
  bool exited = false;  // false: killed by `signal`
  int code = 0;
  int signal = 0;

  bool ok() const { return exited && code == 0; }
};
std::string describe(const ExitStatus& status);

// A child process of the test. It receives SIGTERM if the test process dies
// first (a crash, an abort or a ctest timeout), and the destructor ends and
// reaps it, so nothing it started outlives the test.
class ChildProcess {
 public:
  // Runs `argv[0]` (an absolute path, or a name looked up on PATH) with this
  // process's environment plus `environment`, whose entries replace
  // same-named ones. `inheritFd`, when not -1, stays open in the child.
  ChildProcess(std::vector<std::string> argv, const std::map<std::string, std::string>& environment,
               int inheritFd = -1);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The status once the child has ended, waiting up to `timeout` for it.
  std::optional<ExitStatus> waitForExit(std::chrono::milliseconds timeout);

  // Ends the child if it still runs: SIGTERM, then SIGKILL after a grace time.
  void stop();

 private:
  pid_t pid_ = -1;
  int pidFd_ = -1;  // readable once the child has ended
  std::optional<ExitStatus> status_;
};

// Runs a short command to its end and returns its status; a command that
// overruns `timeout` is killed and reported as such.
ExitStatus runCommand(std::vector<std::string> argv, const std::map<std::string, std::string>& environment,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace torvelin::e2e
