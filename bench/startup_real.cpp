// The real program timed from the outside, under a private Xvfb: each run
// starts it, waits until the X server maps its window (the pictures are all
// decoded by then), closes the window the way a window manager does and waits
// for the process to end with status 0. Reports fork to window mapped and
// close to exit.
//
//   torvelin_bench_startup_real [--runs N] [--program PATH]

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/map_watcher.h"
#include "bench/support/measure.h"
#include "bench/support/xvfb.h"

namespace {

using namespace torvelin::bench;

constexpr double kTimeoutSeconds = 20;

std::string describe(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
  return "stopped";
}

// Waits for `pid` to end; kills it after the timeout. Returns its wait status.
int reap(pid_t pid) {
  const double deadline = monotonicSeconds() + kTimeoutSeconds;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (monotonicSeconds() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      throw std::runtime_error("the program did not end after its window was closed");
    }
    usleep(200);
  }
  return status;
}

int runBench(int runs, const std::string& program) {
  PrivateXServer server;
  MapWatcher watcher;
  std::printf("Xvfb on %s; %d starts of %s\n", server.display().c_str(), runs, program.c_str());

  std::vector<double> mapped;
  std::vector<double> closed;
  for (int i = 0; i < runs; ++i) {
    const double forked = monotonicSeconds();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Short waits, so that a program that ends without a window is noticed.
    std::uint32_t window = 0;
    int status = 0;
    bool ended = false;
    const double deadline = forked + kTimeoutSeconds;
    while (window == 0 && !ended && monotonicSeconds() < deadline) {
      window = watcher.waitForMap(0.05);
      if (window == 0) ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    const double shown = monotonicSeconds();
    if (window == 0) {
      if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
      throw std::runtime_error(ended ? "the program " + describe(status) + " without a window"
                                     : "no window was mapped within 20 s");
    }
    watcher.requestClose(window);
    status = reap(pid);
    const double gone = monotonicSeconds();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw std::runtime_error("the program " + describe(status) + " on close, not status 0");
    }
    mapped.push_back(shown - forked);
    closed.push_back(gone - shown);
  }
  std::printf("\nThe real program, ms                             median       min       max\n");
  printSummaryRow("fork to window mapped", mapped, 1e3);
  printSummaryRow("close request to process ended", closed, 1e3);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  int runs = 20;
  std::string program = TORVELIN_BENCH_PROGRAM;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--program") == 0) program = argv[i + 1];
  }
  try {
    return runBench(runs, program);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "torvelin_bench_startup_real: %s\n", error.what());
    return 1;
  }
}
