// The real program timed from the outside, under a private Xvfb: each run
// starts it, waits until the X server maps its window (the pictures are all
// decoded by then), closes the window the way a window manager does and waits
// for the process to end with status 0. Reports fork to window mapped and
// close to exit.
//
//   torvelin_bench_startup_real [--runs N] [--program PATH]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/map_watcher.h"
#include "bench/support/measure.h"
#include "tests/support/x/child_process.h"
#include "tests/support/x/xvfb_server.h"

namespace {

using namespace torvelin::bench;
using torvelin::testing::ChildProcess;
using torvelin::testing::ExitStatus;

constexpr double kTimeoutSeconds = 20;

int runBench(int runs, const std::string& program) {
  const torvelin::testing::XSession session(1280, 1024, "torvelin-bench");
  torvelin::testing::changeOwnEnvironment(session.environment());
  MapWatcher watcher;
  std::printf("Xvfb on %s; %d starts of %s\n", session.display().c_str(), runs, program.c_str());

  std::vector<double> mapped;
  std::vector<double> closed;
  for (int i = 0; i < runs; ++i) {
    const double forked = monotonicSeconds();
    ChildProcess child({program});  // ends and reaps the program on every way out
    // Short waits, so that a program that ends without a window is noticed.
    std::uint32_t window = 0;
    std::optional<ExitStatus> ended;
    const double deadline = forked + kTimeoutSeconds;
    while (window == 0 && !ended && monotonicSeconds() < deadline) {
      window = watcher.waitForMap(0.05);
      if (window == 0) ended = child.waitForExit(std::chrono::milliseconds(0));
    }
    const double shown = monotonicSeconds();
    if (window == 0) {
      throw std::runtime_error(ended ? "the program ended without a window: " + describe(*ended)
                                     : "no window was mapped within 20 s");
    }
    watcher.requestClose(window);
    const std::optional<ExitStatus> status =
        child.waitForExit(std::chrono::milliseconds(static_cast<int>(kTimeoutSeconds * 1000)));
    const double gone = monotonicSeconds();
    if (!status) throw std::runtime_error("the program did not end after its window was closed");
    if (!status->ok()) throw std::runtime_error("the program ended on close with " + describe(*status) + ", not 0");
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
