// Tick rate at the shortest interval, with the real window under a private
// Xvfb: the window is built and shown as the program does, the activation
// runs, then a pointer move over the display area sets the interval to 1 ms.
// Two phases follow: the start-up run (a new frame, hence a repaint, every
// tick) and a hold after a step key (the same picture every tick, nothing to
// repaint). For each it reports ticks a second, repaints a second, CPU time
// per tick of this process and of the X server, where the main thread spends
// its time, and the gaps between ticks.
//
//   torvelin_bench_ticks [--seconds S]     (S for the run phase; the hold gets S / 2)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include "bench/support/measure.h"
#include "platform/qt_window_platform.h"
#include "tests/support/x/xvfb_server.h"

namespace {

using namespace torvelin;
using namespace torvelin::bench;
using torvelin::testing::XSession;

// Every event passes through here: counts and times the ticks (the timer's
// socket notifier), the repaints of the display area and the
// update requests that carry them, without touching the program.
class CountingApplication final : public QApplication {
 public:
  CountingApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  QObject* tickSource = nullptr;
  QObject* displayArea = nullptr;
  QObject* topLevel = nullptr;

  struct Counters {
    std::uint64_t paints = 0;
    std::uint64_t updateRequests = 0;
    std::uint64_t otherEvents = 0;
    double tickSeconds = 0;     // inside the tick handler
    double paintSeconds = 0;    // inside the display area's paint
    double updateSeconds = 0;   // inside update requests: paint plus flush to the server
    std::vector<double> tickTimes;
  } counters;

  bool notify(QObject* receiver, QEvent* event) override {
    const QEvent::Type type = event->type();
    const bool isTick = type == QEvent::SockAct && receiver == tickSource;
    const bool isPaint = type == QEvent::Paint && receiver == displayArea;
    // On X11 the display area has a window of its own and takes its update
    // requests itself.
    const bool isUpdate = type == QEvent::UpdateRequest && (receiver == topLevel || receiver == displayArea);
    if (!isTick && !isPaint && !isUpdate) {
      ++counters.otherEvents;
      return QApplication::notify(receiver, event);
    }
    const double start = monotonicSeconds();
    const bool result = QApplication::notify(receiver, event);
    const double spent = monotonicSeconds() - start;
    if (isTick) {
      counters.tickSeconds += spent;
      counters.tickTimes.push_back(start);
    } else if (isPaint) {
      ++counters.paints;
      counters.paintSeconds += spent;
    } else {
      ++counters.updateRequests;
      counters.updateSeconds += spent;
    }
    return result;
  }
};

// Runs the event loop until `done` holds or `seconds` pass; false on timeout.
template <typename Condition>
bool runUntil(Condition done, double seconds) {
  const double deadline = monotonicSeconds() + seconds;
  while (!done()) {
    if (monotonicSeconds() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

void runFor(double seconds) {
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

void measurePhase(const char* name, double seconds, CountingApplication& app,
                  QtWindowPlatform& platform, const XSession& session) {
  app.counters = {};
  app.counters.tickTimes.reserve(static_cast<std::size_t>(seconds * 1100) + 16);
  const std::uint64_t ticks0 = platform.timer().tickCount();
  const double cpu0 = processCpuSeconds();
  const double server0 = otherProcessCpuSeconds(session.server().pid());
  const double wall0 = monotonicSeconds();
  runFor(seconds);
  const double wall = monotonicSeconds() - wall0;
  const double cpu = processCpuSeconds() - cpu0;
  const double serverCpu = otherProcessCpuSeconds(session.server().pid()) - server0;
  const auto ticks = static_cast<double>(platform.timer().tickCount() - ticks0);
  const CountingApplication::Counters& c = app.counters;

  std::vector<double> gaps;
  for (std::size_t i = 1; i < c.tickTimes.size(); ++i) gaps.push_back(c.tickTimes[i] - c.tickTimes[i - 1]);
  std::sort(gaps.begin(), gaps.end());
  const auto percentile = [&gaps](double p) {
    if (gaps.empty()) return 0.0;
    const auto index = static_cast<std::size_t>(p * static_cast<double>(gaps.size() - 1));
    return gaps[index] * 1e3;
  };
  const auto over = [&gaps](double limit) {
    return static_cast<long>(gaps.end() - std::upper_bound(gaps.begin(), gaps.end(), limit));
  };
  const auto perTick = [ticks](double total) { return ticks > 0 ? total / ticks * 1e6 : 0.0; };
  const auto share = [wall](double part) { return part / wall * 100; };

  std::printf("\n%s: %.2f s at a %d ms interval\n", name, wall, platform.timer().interval());
  std::printf("  ticks                 %10.0f   %8.1f /s\n", ticks, ticks / wall);
  std::printf("  repaints (display)    %10llu   %8.1f /s\n",
              static_cast<unsigned long long>(c.paints), static_cast<double>(c.paints) / wall);
  std::printf("  update requests       %10llu   %8.1f /s\n",
              static_cast<unsigned long long>(c.updateRequests),
              static_cast<double>(c.updateRequests) / wall);
  std::printf("  CPU per tick, this process    %8.1f us   (%.0f %% of one core)\n", perTick(cpu),
              share(cpu));
  std::printf("  CPU per tick, Xvfb            %8.1f us   (%.0f %% of one core)\n",
              perTick(serverCpu), share(serverCpu));
  std::printf("  main thread in tick handler   %8.1f us/tick (%.1f %% of the time)\n",
              perTick(c.tickSeconds), share(c.tickSeconds));
  std::printf("  main thread in repaints       %8.1f us each (%.1f %% of the time; %.1f %% with flush)\n",
              c.paints > 0 ? c.paintSeconds / static_cast<double>(c.paints) * 1e6 : 0.0,
              share(c.paintSeconds), share(c.updateSeconds));
  std::printf("  gap between ticks, ms: median %.3f  p99 %.3f  max %.3f;  gaps over 1.5 ms: %ld, over 5 ms: %ld\n",
              percentile(0.5), percentile(0.99), gaps.empty() ? 0.0 : gaps.back() * 1e3, over(1.5e-3),
              over(5e-3));
}

int runBench(double seconds) {
  const XSession session(1280, 1024, "torvelin-bench");
  torvelin::testing::changeOwnEnvironment(session.environment());
  int argc = 1;
  char name[] = "torvelin_bench_ticks";
  char* argv[] = {name, nullptr};
  CountingApplication app(argc, argv);
  QtWindowPlatform platform;
  app.tickSource = platform.timer().findChild<QSocketNotifier*>();
  app.displayArea = &platform.displayArea();
  app.topLevel = &platform.topLevel();
  if (app.tickSource == nullptr) {
    std::fprintf(stderr, "torvelin_bench_ticks: the tick timer has no socket notifier\n");
    return 1;
  }
  platform.show();
  const bool ready = runUntil(
      [&] {
        const QWindow* window = platform.topLevel().windowHandle();
        return platform.window().v2.has_value() && window != nullptr && window->isExposed();
      },
      10);
  if (!ready) {
    std::fprintf(stderr, "torvelin_bench_ticks: the window was not shown and activated within 10 s\n");
    return 1;
  }
  std::printf("Xvfb on %s; window shown and activated\n", session.display().c_str());

  // A pointer move anywhere over the window in speed mode asks for 1 ms.
  QMouseEvent move(QEvent::MouseMove, QPointF(500, 270), platform.displayArea().mapToGlobal(QPointF(500, 270)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&platform.displayArea(), &move);
  if (platform.timer().interval() != 1) {
    std::printf("note: the pointer move set the interval to %d ms, not 1 ms\n", platform.timer().interval());
  }
  runFor(0.5);  // settle
  measurePhase("Run (a new frame every tick)", seconds, app, platform, session);

  // A step key ends the run; from then on every tick shows the same frame.
  QKeyEvent step(QEvent::KeyPress, Qt::Key_Slash, Qt::NoModifier, QStringLiteral("/"));
  QApplication::sendEvent(&platform.displayArea(), &step);
  runFor(0.5);
  measurePhase("Hold (the same frame every tick)", seconds / 2, app, platform, session);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  double seconds = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(1.0, std::atof(argv[i + 1]));
  }
  try {
    return runBench(seconds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "torvelin_bench_ticks: %s\n", error.what());
    return 1;
  }
}
