// Start-up and resident memory of the program, against the bare cost of its
// pictures.
//
// Each run forks a fresh process that starts the way app/main.cpp does (stop
// signals, display check, QApplication, QtWindowPlatform, show) under a
// private Xvfb, and reports when
// it reached each phase and its memory once the activation has stored all 25
// pictures. The same run then decodes the 24 frame files with libjpeg-turbo
// alone, on one thread and on as many threads as the program uses, and with
// the program's own decoder, and prints the ratios.
//
//   torvelin_bench_startup [--runs N] [--frames DIR]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWindow>

#include "bench/support/jpeg_decode.h"
#include "bench/support/measure.h"
#include "platform/frame_set.h"
#include "platform/display_check.h"
#include "platform/process_guard.h"
#include "platform/program_icon.h"
#include "platform/qt_window_platform.h"
#include "tests/support/x/child_process.h"
#include "tests/support/x/xvfb_server.h"
#include "window/layout/window_description.h"

namespace {

using namespace torvelin;
using namespace torvelin::bench;

// The decoded pixels the window has to hold: 24 frames and the word mark,
// 4 bytes a pixel.
constexpr std::int64_t kFramePixelBytes = 24LL * 1000 * 550 * 4;
constexpr std::int64_t kWordMarkPixelBytes = 223LL * 63 * 4;
constexpr std::int64_t kPixelBytes = kFramePixelBytes + kWordMarkPixelBytes;

constexpr double kMiB = 1024.0 * 1024.0;

// Times the first exposure and the first paint of the display area, and the
// moment the activation has finished, without touching the program: every
// event passes through here.
class TimedApplication final : public QApplication {
 public:
  TimedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  QtWindowPlatform* platform = nullptr;
  double exposed = 0;     // first expose of a visible window handled
  double painted = 0;     // first paint of the display area done
  double activated = 0;   // activation handler returned
  std::int64_t rssActivated = 0;

  bool notify(QObject* receiver, QEvent* event) override {
    const QEvent::Type type = event->type();
    const bool result = QApplication::notify(receiver, event);
    if (type == QEvent::Expose && exposed == 0) {
      if (auto* window = qobject_cast<QWindow*>(receiver); window && window->isExposed()) {
        exposed = monotonicSeconds();
      }
    }
    if (type == QEvent::Paint && painted == 0 && platform && receiver == &platform->displayArea()) {
      painted = monotonicSeconds();
    }
    // The activation sets v2 last, right before it returns.
    if (activated == 0 && platform && platform->window().v2.has_value()) {
      activated = monotonicSeconds();
      rssActivated = selfStatusBytes("VmRSS");
    }
    // The activation may finish before the window is first exposed; end once
    // both have happened.
    if (activated != 0 && exposed != 0 && painted != 0 && !quitting_) {
      quitting_ = true;
      QMetaObject::invokeMethod(this, [this] { platform->window().quit(); }, Qt::QueuedConnection);
    }
    return result;
  }

 private:
  bool quitting_ = false;
};

// One start of the program; prints "key value" lines on stdout.
int runChild(char* program) {
  const double mainEntered = monotonicSeconds();
  const std::int64_t rssMain = selfStatusBytes("VmRSS");

  // What the program does before its application object, timed with it.
  StopSignals stopSignals;
  FrameSetDecoding pictures;
  const double decodeStarted = monotonicSeconds();
  DisplayCheck display;
  if (const auto& problem = display.problem()) {
    std::fprintf(stderr, "torvelin_bench_startup: %s\n", problem->c_str());
    return 1;
  }

  int toolkitArgc = 1;
  char* toolkitArgv[] = {program, nullptr};
  TimedApplication app(toolkitArgc, toolkitArgv);
  display.release();
  QApplication::setApplicationName(QStringLiteral("Torvelin2"));
  QApplication::setWindowIcon(programIcon());
  const double appBuilt = monotonicSeconds();
  const std::int64_t rssApp = selfStatusBytes("VmRSS");

  QtWindowPlatform platform(std::move(pictures));
  const double platformBuilt = monotonicSeconds();
  const std::int64_t rssPlatform = selfStatusBytes("VmRSS");

  stopSignals.watch(platform.topLevel(), [&platform] { platform.window().quit(); });
  app.platform = &platform;
  // A start that never completes ends the run instead of hanging it.
  QTimer::singleShot(30'000, &app, [] { QCoreApplication::exit(2); });
  platform.show();
  const double showCalled = monotonicSeconds();
  const int status = QApplication::exec();

  std::int64_t heldPixels = 0;
  for (int i = 0; i < layout::kHolderCount; ++i) {
    heldPixels += static_cast<const QtPicture&>(*platform.holder(i)).image().sizeInBytes();
  }
  std::printf("main %.9f\ndecoding %.9f\napp %.9f\nplatform %.9f\nshow %.9f\nexposed %.9f\npainted %.9f\n"
              "activated %.9f\n",
              mainEntered, decodeStarted, appBuilt, platformBuilt, showCalled, app.exposed, app.painted,
              app.activated);
  std::printf("rss_main %lld\nrss_app %lld\nrss_platform %lld\nrss_activated %lld\nhwm %lld\n"
              "held_pixels %lld\nticks %llu\n",
              static_cast<long long>(rssMain), static_cast<long long>(rssApp),
              static_cast<long long>(rssPlatform), static_cast<long long>(app.rssActivated),
              static_cast<long long>(selfStatusBytes("VmHWM")), static_cast<long long>(heldPixels),
              static_cast<unsigned long long>(platform.timer().tickCount()));
  return status;
}

using Report = std::map<std::string, double>;

// Starts one child and returns its report with `forked`, the moment before
// fork, added.
Report startOnce(const char* self) {
  using torvelin::testing::ExitStatus;
  const double forked = monotonicSeconds();
  torvelin::testing::ChildProcess child({self, "--child"}, {.captureOutput = true});
  // The child gives up by itself after 30 s; this is for one that hangs.
  const std::optional<ExitStatus> status = child.waitForExit(std::chrono::seconds(60));
  if (!status || !status->ok()) {
    throw std::runtime_error("a started window process did not end with status 0 (" +
                             (status ? describe(*status) : std::string("still running after 60 s")) + ")");
  }
  const std::string text = child.standardOutput();
  Report report{{"forked", forked}};
  std::istringstream lines(text);
  std::string key;
  double value = 0;
  while (lines >> key >> value) report[key] = value;
  return report;
}

int runBench(const char* self, int runs, const std::string& framesDir) {
  // The program decodes on its workers and the thread that joins them.
  const std::size_t workers = holderDecodeWorkers() + 1;

  std::vector<Report> reports;
  {
    const torvelin::testing::XSession session(1280, 1024, "torvelin-bench");
    torvelin::testing::changeOwnEnvironment(session.environment());
    std::printf("Xvfb on %s; %d fresh starts of the window\n", session.display().c_str(), runs);
    for (int i = 0; i < runs; ++i) reports.push_back(startOnce(self));
  }

  const auto column = [&](const std::string& from, const std::string& to) {
    std::vector<double> values;
    for (const Report& r : reports) values.push_back(r.at(to) - r.at(from));
    return values;
  };
  const auto field = [&](const std::string& key) {
    std::vector<double> values;
    for (const Report& r : reports) values.push_back(r.at(key));
    return values;
  };

  std::printf("\nStart-up, ms since fork                          median       min       max\n");
  printSummaryRow("main() entered (exec, dynamic loading)", column("forked", "main"), 1e3);
  printSummaryRow("decoding started (workers running)", column("forked", "decoding"), 1e3);
  printSummaryRow("QApplication built", column("forked", "app"), 1e3);
  printSummaryRow("QtWindowPlatform built (widgets, joined)", column("forked", "platform"), 1e3);
  printSummaryRow("show() returned", column("forked", "show"), 1e3);
  printSummaryRow("activation done (25 pictures stored)", column("forked", "activated"), 1e3);
  printSummaryRow("first paint of the display area done", column("forked", "painted"), 1e3);
  printSummaryRow("WINDOW SHOWN: first expose handled", column("forked", "exposed"), 1e3);
  std::printf("  of which building QtWindowPlatform:             %9.1f\n",
              summarize(column("app", "platform")).median * 1e3);
  const Summary shown = summarize(column("forked", "exposed"));

  std::printf("\nResident memory, MiB                              median       min       max\n");
  printSummaryRow("VmRSS at main()", field("rss_main"), 1 / kMiB);
  printSummaryRow("VmRSS with QApplication", field("rss_app"), 1 / kMiB);
  printSummaryRow("VmRSS with QtWindowPlatform", field("rss_platform"), 1 / kMiB);
  printSummaryRow("VmRSS after activation", field("rss_activated"), 1 / kMiB);
  printSummaryRow("VmHWM (peak) at exit", field("hwm"), 1 / kMiB);
  printSummaryRow("pixel bytes the 25 pictures hold", field("held_pixels"), 1 / kMiB);
  const Summary rss = summarize(field("rss_activated"));
  const Summary hwm = summarize(field("hwm"));
  const double pixels = static_cast<double>(kPixelBytes);
  std::printf("  decoded pixel data, 24 x 1000 x 550 x 4 + 223 x 63 x 4 = %lld bytes = %.1f MiB\n",
              static_cast<long long>(kPixelBytes), pixels / kMiB);
  std::printf("  VmRSS after activation / pixel data: %.2f   VmHWM / pixel data: %.2f\n",
              rss.median / pixels, hwm.median / pixels);
  std::printf("  VmRSS after activation - pixel data: %.1f MiB\n", (rss.median - pixels) / kMiB);

  // The bare decoding cost, in this process and after the starts so that
  // nothing else competes for the cores.
  const std::vector<Bytes> files = readFrameFiles(framesDir);
  Bytes check;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const DecodedSize size = decodeJpeg(files[i], check);
    if (size.width != 1000 || size.height != 550) {
      std::printf("  note: frame %zu is %d x %d, not 1000 x 550\n", i + 1, size.width, size.height);
    }
  }
  std::vector<double> single;
  std::vector<double> parallel;
  for (int i = 0; i < runs; ++i) {
    single.push_back(decodeAll(files, 1));
    parallel.push_back(decodeAll(files, workers));
  }
  std::vector<double> program;
  {
    int argc = 1;
    char* argv[] = {const_cast<char*>(self), nullptr};
    QCoreApplication core(argc, argv);
    for (int i = 0; i < runs; ++i) {
      const double start = monotonicSeconds();
      const std::vector<QImage> images = decodeHolderPictures();
      program.push_back(monotonicSeconds() - start);
    }
  }

  std::printf("\nDecoding the pictures alone, ms (frames from %s)\n", framesDir.c_str());
  std::printf("                                                 median       min       max\n");
  printSummaryRow("libjpeg-turbo, 24 frames, 1 thread", single, 1e3);
  const std::string threads = std::to_string(workers) + " threads";
  printSummaryRow("libjpeg-turbo, 24 frames, " + threads, parallel, 1e3);
  printSummaryRow("program's decoder, 25 pictures, " + threads, program, 1e3);

  const double one = summarize(single).median;
  const double many = summarize(parallel).median;
  const double own = summarize(program).median;
  std::printf("\nRatios (medians)\n");
  std::printf("  window shown / libjpeg-turbo 1 thread:          %.2f\n", shown.median / one);
  std::printf("  window shown / libjpeg-turbo %zu threads:         %.2f\n", workers,
              shown.median / many);
  std::printf("  program's decoder / libjpeg-turbo %zu threads:    %.2f\n", workers, own / many);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 2 && std::strcmp(argv[1], "--child") == 0) return runChild(argv[0]);

  int runs = 20;
  std::string framesDir = TORVELIN_BENCH_FRAMES_DIR;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--frames") == 0) framesDir = argv[i + 1];
  }
  try {
    return runBench("/proc/self/exe", runs, framesDir);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "torvelin_bench_startup: %s\n", error.what());
    return 1;
  }
}
