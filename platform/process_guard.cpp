#include "process_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include <QSocketNotifier>

namespace torvelin {

namespace {

// How a stop signal is handled. The handler never blocks and calls only
// async-signal-safe functions, so it can only pass the signal on (a byte in
// a pipe for the event loop) or give it its default action. What makes the
// default action happen when the loop never gets to the pipe is an alarm:
// the first signal arms it for kGraceSeconds, the loop's return calls it off,
// and if it rings first its handler gives the caught signal the default
// action. No thread of our own is needed, and a blocked main thread does not
// stop it: the alarm's signal goes to whichever thread can take it.
enum class Stage : int {
  NotWatching,  // no loop reads the pipe (yet, or any more)
  Watching,     // the loop reads the pipe
  QuitPending,  // a stop signal is in the pipe and the alarm set
  Finished,     // the loop has returned
};

// The pipe the signal handler writes the signal number to: [0] read, [1] write.
std::array<int, 2> signalPipe{-1, -1};
constexpr std::array<int, 2> kStopSignals{SIGINT, SIGTERM};
// Time the quit has to bring the event loop back before the signal's default
// action ends the program; the normal quit takes a few milliseconds.
constexpr unsigned kGraceSeconds = 1;

// Shared between the handlers, which may run on any thread, and the UI thread.
static_assert(std::atomic<Stage>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
std::atomic<Stage> stage{Stage::NotWatching};
std::atomic<int> firstSignal{0};

// The actions found at start, put back at the end; a stop signal that was
// ignored (a background job of a script) is left ignored.
std::array<struct sigaction, 2> foundStop{};
std::array<bool, 2> caughtHere{};
struct sigaction foundAlarm {};

// Ends the program as `number` would have without our handler: with the
// default action in place the signal, sent to the process, ends it at once,
// or as soon as the handler now running for the same signal returns.
void takeDefaultAction(int number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(number, &action, nullptr);
  ::kill(::getpid(), number);
}

extern "C" void onStopSignal(int number) {
  const int savedErrno = errno;
  int none = 0;
  Stage watching = Stage::Watching;
  // A second stop signal, or one that no loop would read, ends it at once.
  if (firstSignal.compare_exchange_strong(none, number) &&
      stage.compare_exchange_strong(watching, Stage::QuitPending)) {
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    ::alarm(kGraceSeconds);
  } else {
    takeDefaultAction(number);
  }
  errno = savedErrno;
}

extern "C" void onAlarm(int /*number*/) {
  const int savedErrno = errno;
  switch (stage.load()) {
    case Stage::QuitPending:
      takeDefaultAction(firstSignal.load());
      break;
    case Stage::Finished:
      break;  // called off, but already on its way
    case Stage::NotWatching:
    case Stage::Watching:
      // Not ours (an alarm set before the program started): as it would
      // have been without our handler.
      if (foundAlarm.sa_handler != SIG_IGN) takeDefaultAction(SIGALRM);
      break;
  }
  errno = savedErrno;
}

}  // namespace

StopSignals::StopSignals() {
  // Without a pipe the signals keep their default action, which also ends
  // the program, only less tidily.
  if (::pipe2(signalPipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    signalPipe = {-1, -1};
    return;
  }
  stage = Stage::NotWatching;
  firstSignal = 0;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = &onAlarm;
  ::sigaction(SIGALRM, &action, &foundAlarm);
  action.sa_handler = &onStopSignal;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    ::sigaction(kStopSignals[i], nullptr, &foundStop[i]);
    caughtHere[i] = foundStop[i].sa_handler != SIG_IGN;
    if (caughtHere[i]) ::sigaction(kStopSignals[i], &action, nullptr);
  }
}

StopSignals::~StopSignals() {
  if (signalPipe[0] < 0) return;
  finish();
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    if (caughtHere[i]) ::sigaction(kStopSignals[i], &foundStop[i], nullptr);
  }
  ::sigaction(SIGALRM, &foundAlarm, nullptr);
  delete notifier_.data();
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
  signalPipe = {-1, -1};
}

void StopSignals::watch(QObject& owner, std::function<void()> onStop) {
  if (signalPipe[0] < 0) return;
  onStop_ = std::move(onStop);
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &owner);
  QObject::connect(notifier_.data(), &QSocketNotifier::activated, notifier_.data(), [this] { drain(); });
  // Once the watcher goes, nothing reads the pipe.
  QObject::connect(notifier_.data(), &QObject::destroyed, [] {
    Stage watching = Stage::Watching;
    stage.compare_exchange_strong(watching, Stage::NotWatching);
  });
  Stage notWatching = Stage::NotWatching;
  stage.compare_exchange_strong(notWatching, Stage::Watching);
}

int StopSignals::finish() {
  if (stage.exchange(Stage::Finished) == Stage::QuitPending) ::alarm(0);
  return firstSignal.load();
}

void StopSignals::drain() {
  unsigned char byte = 0;
  bool any = false;
  while (::read(signalPipe[0], &byte, 1) == 1) any = true;
  if (any && onStop_) onStop_();
}

}  // namespace torvelin
