#pragma once

#include <functional>

#include <QPointer>
#include <QSocketNotifier>

namespace torvelin {

// SIGINT and SIGTERM end the program promptly at any moment. While the event
// loop watches for them they go through the normal quit path: the handler
// only writes to a pipe, and the loop reads it and runs the handler given to
// `watch`. Whenever that path cannot run, the signal takes its default
// action: before `watch` and after `finish`, when a second stop signal comes,
// and when the quit has not brought the loop back within a second (a blocked
// main thread, a message box). A signal ignored at start stays ignored. One
// instance per process.
class StopSignals final {
 public:
  // Catches both signals from here on. Call before the application object
  // is made.
  StopSignals();
  // Puts back the actions found at start.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Runs `onStop` from the event loop for the signals caught, from a
  // watcher that `owner` owns, so that it goes before the application
  // object does. Needs the application object.
  void watch(QObject& owner, std::function<void()> onStop);

  // Call once the event loop has returned: the quit has run, so the fallback
  // is called off, and a stop signal from here on takes its default action.
  // Gives the first signal caught, 0 for none.
  int finish();

 private:
  void drain();

  QPointer<QSocketNotifier> notifier_;
  std::function<void()> onStop_;
};

}  // namespace torvelin
