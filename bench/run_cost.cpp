// The cost of the 1 ms run, measured from the outside: the built program and
// the plain toolkit loop (torvelin_bench_plain_qt_loop, the reference) each
// run under an Xvfb server of their own, one after the other, in rounds. The
// program's interval drops to 1 ms at a pointer move over its window, made
// here with XTest as a user would; the reference runs at 1 ms from the start.
// For each: CPU of the process and of its X server while nobody watches,
// then, in a second phase, what the screen shows, read one row at a time
// about every millisecond: screen changes a second, and frames advanced a
// second (each change advances the frames by its distance in the cycle of
// 24, so changes further apart than 23 frames would count short). Last in
// each round, the CPU of a bare 1 ms wake loop (torvelin_bench_wake_loop):
// what waking a thousand times a second costs on this machine, which no
// painting can save.
//
//   torvelin_bench_run_cost [--rounds R] [--seconds S]
//                           [--program PATH] [--reference PATH]

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QImage>

#include "bench/support/map_watcher.h"
#include "bench/support/measure.h"
#include "platform/frame_set.h"
#include "tests/support/x/child_process.h"
#include "tests/support/x/xvfb_server.h"

namespace {

using namespace torvelin::bench;
using torvelin::testing::ChildProcess;
using torvelin::testing::XSession;

constexpr int kScreenWidth = 1280;   // px
constexpr int kScreenHeight = 1024;  // px
constexpr int kVisibleWidth = 998;   // px, the window's width
constexpr int kFrames = 24;
constexpr double kSettleSeconds = 1.0;
constexpr auto kSampleGap = std::chrono::milliseconds(1);

struct Figures {
  double framesPerSecond = 0;
  double changesPerSecond = 0;
  double programCpu = 0;  // % of one core
  double serverCpu = 0;   // % of one core
  double total() const { return programCpu + serverCpu; }
};

// One row of the window, across its visible width, tells the 24 frames apart.
class FrameReader {
 public:
  FrameReader() : pictures_(torvelin::decodeHolderPictures()) {
    for (row_ = 0; row_ < 548; ++row_) {
      if (rowTellsFramesApart()) return;
    }
    throw std::runtime_error("no row of the window tells the frames apart");
  }

  int row() const { return row_; }

  // The frame (1 to 24) whose row this is; 0 for anything else.
  int identify(const std::uint32_t* pixels) const {
    for (int frame = 1; frame <= kFrames; ++frame) {
      if (std::memcmp(line(frame), pixels, kVisibleWidth * 4) == 0) return frame;
    }
    return 0;
  }

 private:
  const std::uint32_t* line(int frame) const {
    return reinterpret_cast<const std::uint32_t*>(pictures_[static_cast<std::size_t>(frame)].constScanLine(row_));
  }
  bool rowTellsFramesApart() const {
    for (int a = 1; a <= kFrames; ++a) {
      for (int b = a + 1; b <= kFrames; ++b) {
        if (std::memcmp(line(a), line(b), kVisibleWidth * 4) == 0) return false;
      }
    }
    return true;
  }

  std::vector<QImage> pictures_;
  int row_ = 0;
};

class Connection {
 public:
  explicit Connection(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_) != 0) throw std::runtime_error("cannot connect to " + display);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  ~Connection() { xcb_disconnect(connection_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Where window pixel (x, y) is on the screen.
  std::pair<int, int> onScreen(xcb_window_t window, int x, int y) {
    auto* reply = xcb_translate_coordinates_reply(
        connection_,
        xcb_translate_coordinates(connection_, window, root_, static_cast<std::int16_t>(x),
                                  static_cast<std::int16_t>(y)),
        nullptr);
    if (reply == nullptr) throw std::runtime_error("the window is gone");
    const std::pair<int, int> at{reply->dst_x, reply->dst_y};
    std::free(reply);
    return at;
  }

  // One row of the window, depth 24 as 32 bits a pixel (B G R x), padding masked.
  bool readRow(xcb_window_t window, int y, std::vector<std::uint32_t>& pixels) {
    auto* image = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, static_cast<std::int16_t>(y),
                      kVisibleWidth, 1, ~0u),
        nullptr);
    if (image == nullptr) return false;
    const bool whole = xcb_get_image_data_length(image) == kVisibleWidth * 4;
    if (whole) std::memcpy(pixels.data(), xcb_get_image_data(image), kVisibleWidth * 4);
    std::free(image);
    for (std::uint32_t& pixel : pixels) pixel |= 0xFF000000u;
    return whole;
  }

 private:
  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
};

void xdotool(const XSession& session, const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"xdotool"};
  for (const std::string& argument : arguments) command.push_back(argument);
  const auto result = torvelin::testing::runCommand(command, session.environment());
  if (!result.status.ok()) throw std::runtime_error("xdotool failed: " + result.standardError);
}

void sleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

Figures measure(const std::string& program, bool pointerStartsTheRun, double seconds, const FrameReader& frames) {
  const XSession session(kScreenWidth, kScreenHeight, "torvelin-bench");
  torvelin::testing::changeOwnEnvironment(session.environment());
  // The pointer waits off the window until the run is to start.
  xdotool(session, {"mousemove", "--sync", std::to_string(kScreenWidth - 1), std::to_string(kScreenHeight - 1)});
  MapWatcher watcher;
  ChildProcess child({program}, ChildProcess::Options{.environment = session.environment()});
  const std::uint32_t window = watcher.waitForMap(20);
  if (window == 0) throw std::runtime_error(program + ": no window was mapped within 20 s");
  Connection x(session.display());
  if (pointerStartsTheRun) {
    const auto [px, py] = x.onScreen(window, 500, 270);
    xdotool(session, {"mousemove", "--sync", std::to_string(px), std::to_string(py)});
  }
  sleepSeconds(kSettleSeconds);

  Figures figures;
  const pid_t server = session.server().pid();
  const double program0 = otherProcessCpuSeconds(child.pid());
  const double server0 = otherProcessCpuSeconds(server);
  const double wall0 = monotonicSeconds();
  sleepSeconds(seconds);
  const double wall = monotonicSeconds() - wall0;
  figures.programCpu = (otherProcessCpuSeconds(child.pid()) - program0) / wall * 100;
  figures.serverCpu = (otherProcessCpuSeconds(server) - server0) / wall * 100;

  std::vector<std::uint32_t> pixels(kVisibleWidth);
  long changes = 0;
  long advanced = 0;
  int last = 0;
  const double watchStart = monotonicSeconds();
  const double watchEnd = watchStart + seconds / 2;
  while (monotonicSeconds() < watchEnd) {
    const int frame = x.readRow(window, frames.row(), pixels) ? frames.identify(pixels.data()) : 0;
    if (frame != 0 && frame != last) {
      if (last != 0) {
        ++changes;
        advanced += (frame - last + kFrames) % kFrames;
      }
      last = frame;
    }
    std::this_thread::sleep_for(kSampleGap);
  }
  const double watched = monotonicSeconds() - watchStart;
  figures.changesPerSecond = static_cast<double>(changes) / watched;
  figures.framesPerSecond = static_cast<double>(advanced) / watched;
  return figures;
}

// CPU of the bare wake loop over `seconds`, in % of one core.
double wakeLoopCpu(double seconds) {
  ChildProcess loop({TORVELIN_BENCH_WAKE_LOOP});
  sleepSeconds(kSettleSeconds);
  const double cpu0 = otherProcessCpuSeconds(loop.pid());
  const double wall0 = monotonicSeconds();
  sleepSeconds(seconds);
  return (otherProcessCpuSeconds(loop.pid()) - cpu0) / (monotonicSeconds() - wall0) * 100;
}

void printRow(const char* name, const Figures& f) {
  std::printf("  %-34s %8.0f %10.1f %10.1f %10.1f %10.1f\n", name, f.framesPerSecond, f.changesPerSecond,
              f.programCpu, f.serverCpu, f.total());
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Figures medianOf(const std::vector<Figures>& all) {
  const auto pick = [&all](double Figures::*field) {
    std::vector<double> values;
    for (const Figures& f : all) values.push_back(f.*field);
    return median(values);
  };
  return {pick(&Figures::framesPerSecond), pick(&Figures::changesPerSecond), pick(&Figures::programCpu),
          pick(&Figures::serverCpu)};
}

int runBench(int rounds, double seconds, const std::string& program, const std::string& reference) {
  const FrameReader frames;
  std::printf("%d rounds of %.0f s each (CPU) + %.1f s (watching row %d), program then reference\n", rounds,
              seconds, seconds / 2, frames.row());
  std::printf("  %-34s %8s %10s %10s %10s %10s\n", "", "frames/s", "changes/s", "prog CPU%", "X CPU%",
              "sum%");
  std::vector<Figures> ours;
  std::vector<Figures> plain;
  std::vector<double> ratios;
  std::vector<double> wakes;
  for (int round = 1; round <= rounds; ++round) {
    ours.push_back(measure(program, true, seconds, frames));
    plain.push_back(measure(reference, false, seconds, frames));
    wakes.push_back(wakeLoopCpu(seconds));
    ratios.push_back(ours.back().total() / plain.back().total());
    std::printf("round %d\n", round);
    printRow("Torvelin2", ours.back());
    printRow("plain Qt loop", plain.back());
    std::printf("  %-34s %8s %10s %10.1f\n", "bare 1 ms wake loop, no window", "", "", wakes.back());
    std::printf("  ratio of CPU sums                  %.3f\n", ratios.back());
  }
  std::printf("\nMedians over %d rounds\n", rounds);
  std::printf("  %-34s %8s %10s %10s %10s %10s\n", "", "frames/s", "changes/s", "prog CPU%", "X CPU%",
              "sum%");
  printRow("Torvelin2", medianOf(ours));
  printRow("plain Qt loop", medianOf(plain));
  std::printf("  %-34s %8s %10s %10.1f\n", "bare 1 ms wake loop, no window", "", "", median(wakes));
  std::printf("  ratio of CPU sums (median of rounds)  %.3f   (goal: at most 0.15)\n", median(ratios));
  // Other work on the machine only ever adds CPU time, so the quietest round
  // comes closest to what each costs.
  std::printf("  ratio of CPU sums (best round)        %.3f\n", *std::min_element(ratios.begin(), ratios.end()));
  std::printf("\nFigures measured earlier, for comparison\n");
  std::printf("  %-34s %8s %10s %10s %10s\n", "", "frames/s", "", "prog CPU%", "X CPU%");
  std::printf("  %-34s %8d %10s %10.1f %10.1f\n", "plain Qt loop", 888, "", 20.0, 16.0);
  std::printf("  %-34s %8d %10s %10.1f %10.1f\n", "floor: raw xcb, pixmap per frame", 995, "", 3.5, 13.5);
  std::printf("  %-34s %8d %10s %10.1f %10.1f\n", "Torvelin2 painting every tick", 987, "", 25.0, 17.0);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  int rounds = 3;
  double seconds = 8;
  std::string program = TORVELIN_BENCH_PROGRAM;
  std::string reference = TORVELIN_BENCH_REFERENCE;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1.0, std::atof(argv[i + 1]));
    else if (std::strcmp(argv[i], "--program") == 0) program = argv[i + 1];
    else if (std::strcmp(argv[i], "--reference") == 0) reference = argv[i + 1];
  }
  try {
    return runBench(rounds, seconds, program, reference);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "torvelin_bench_run_cost: %s\n", error.what());
    return 1;
  }
}
