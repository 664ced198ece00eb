// The real program timed from the outside, side by side with a bare Qt window
// of the same size, under one private Xvfb. Two references lie between them:
// the bare window holding the program's pictures decoded the program's way,
// and the bare window that only writes as much memory (the cost of holding
// the pixels at all). Each round starts each of them once, in turns whose
// order flips from round to round: wait until the X
// server maps its window (the program has decoded all its pictures by then),
// let it settle, read its resident memory, close the window the way a window
// manager does and wait for the process to end with status 0. Reports fork to
// window mapped, close to exit and the memory, with the ratios of the goals.
//
//   torvelin_bench_startup_real [--runs N] [--program PATH] [--before PATH]
//
// --before adds another build of the program, say one from before a change,
// to the same rounds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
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
// After the map: the program's activation and the first paints are done.
constexpr double kSettleSeconds = 0.3;
// The decoded pixels the program holds: 24 frames and the word mark, 4 bytes
// a pixel.
constexpr double kPixelBytes = 24.0 * 1000 * 550 * 4 + 223.0 * 63 * 4;
constexpr double kMiB = 1024.0 * 1024.0;

struct Contender {
  std::string label;
  std::vector<std::string> command;
  bool program = false;  // the goals are the program's; the others are references
  std::vector<double> mapped;  // s, fork to window mapped
  std::vector<double> closed;  // s, close request to process ended
  std::vector<double> rss;     // bytes, after settling
};

Contender contender(std::string label, std::vector<std::string> command, bool program = false) {
  Contender made;
  made.label = std::move(label);
  made.command = std::move(command);
  made.program = program;
  return made;
}

void startOnce(MapWatcher& watcher, Contender& contender) {
  const double forked = monotonicSeconds();
  ChildProcess child(contender.command);  // ends and reaps the program on every way out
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
    throw std::runtime_error(contender.label + (ended ? " ended without a window: " + describe(*ended)
                                                      : " mapped no window within 20 s"));
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
  const std::int64_t rss = processStatusBytes(child.pid(), "VmRSS");
  const double closing = monotonicSeconds();
  watcher.requestClose(window);
  const std::optional<ExitStatus> status =
      child.waitForExit(std::chrono::milliseconds(static_cast<int>(kTimeoutSeconds * 1000)));
  const double gone = monotonicSeconds();
  if (!status) throw std::runtime_error(contender.label + " did not end after its window was closed");
  if (!status->ok()) {
    throw std::runtime_error(contender.label + " ended on close with " + describe(*status) + ", not 0");
  }
  contender.mapped.push_back(shown - forked);
  contender.closed.push_back(gone - closing);
  contender.rss.push_back(static_cast<double>(rss));
}

// The median over the rounds of one contender's figure over another's.
double pairedRatio(const std::vector<double>& of, const std::vector<double>& to) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < of.size(); ++i) ratios.push_back(of[i] / to[i]);
  return summarize(ratios).median;
}

int runBench(int runs, std::vector<Contender> contenders) {
  const torvelin::testing::XSession session(1280, 1024, "torvelin-bench");
  torvelin::testing::changeOwnEnvironment(session.environment());
  MapWatcher watcher;
  std::printf("Xvfb on %s; %d rounds, each starting in turn:\n", session.display().c_str(), runs);
  for (const Contender& contender : contenders) {
    std::string command;
    for (const std::string& part : contender.command) command += (command.empty() ? "" : " ") + part;
    std::printf("  %-34s %s\n", contender.label.c_str(), command.c_str());
  }

  for (int round = 0; round < runs; ++round) {
    if (round % 2 == 0) {
      for (Contender& contender : contenders) startOnce(watcher, contender);
    } else {
      for (auto it = contenders.rbegin(); it != contenders.rend(); ++it) startOnce(watcher, *it);
    }
  }

  std::printf("\n                                                 median       min       max\n");
  std::printf("Fork to window mapped, ms\n");
  for (const Contender& c : contenders) printSummaryRow(c.label, c.mapped, 1e3);
  std::printf("Close request to process ended, ms\n");
  for (const Contender& c : contenders) printSummaryRow(c.label, c.closed, 1e3);
  std::printf("VmRSS %.0f ms after the map, MiB\n", kSettleSeconds * 1e3);
  for (const Contender& c : contenders) printSummaryRow(c.label, c.rss, 1 / kMiB);

  const Contender& bare = contenders.front();
  const double bareMapped = summarize(bare.mapped).median;
  const double bareRss = summarize(bare.rss).median;
  std::printf("\nRatios to the bare window (medians; \"paired\": median of the per-round ratios)\n");
  std::printf("  decoded pixel data: %.1f MiB\n", kPixelBytes / kMiB);
  for (std::size_t i = 1; i < contenders.size(); ++i) {
    const Contender& c = contenders[i];
    std::printf("  %-34s start-up %.2f (paired %.2f)%s\n", c.label.c_str(),
                summarize(c.mapped).median / bareMapped, pairedRatio(c.mapped, bare.mapped),
                c.program ? ", goal <= 1.40" : "");
    std::printf("  %-34s VmRSS / (bare VmRSS + pixel data) %.3f%s\n", c.label.c_str(),
                summarize(c.rss).median / (bareRss + kPixelBytes), c.program ? ", goal <= 1.10" : "");
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  int runs = 20;
  std::vector<Contender> contenders{
      contender("bare Qt window", {TORVELIN_BENCH_BARE_WINDOW}),
      contender("bare window, pixel memory written", {TORVELIN_BENCH_HOLDING_WINDOW, "fill"}),
      contender("bare window, pictures decoded", {TORVELIN_BENCH_HOLDING_WINDOW, "decode"}),
      contender("Torvelin2", {TORVELIN_BENCH_PROGRAM}, true)};
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else if (std::strcmp(argv[i], "--program") == 0) {
      contenders[3].command = {argv[i + 1]};
    } else if (std::strcmp(argv[i], "--before") == 0) {
      contenders.push_back(contender("Torvelin2 (before)", {argv[i + 1]}, true));
    }
  }
  try {
    return runBench(runs, std::move(contenders));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "torvelin_bench_startup_real: %s\n", error.what());
    return 1;
  }
}
