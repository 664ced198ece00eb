#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QPointer>
#include <QSocketNotifier>

namespace torvelin {

// Why the toolkit's default platform (X11 through xcb) could not start here,
// checked before the application object exists, so that a missing display
// ends the program with one clear line instead of the toolkit's abort.
// nullopt when the display opens, or when another platform was asked for
// (QT_QPA_PLATFORM, or a Wayland session) and the toolkit decides.
std::optional<std::string> displayProblem();

// SIGINT and SIGTERM end the program through its normal quit path: the
// signal handler only writes to a pipe, and the event loop reads it and runs
// the handler given to `watch`. One instance per process.
class StopSignals final {
 public:
  // Catches both signals from here on; before the event loop runs they wait
  // in the pipe. Call before the application object is made, so that no
  // moment of start-up is left to the default action.
  StopSignals();
  // Puts the default actions back.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Runs `onStop` from the event loop for the signals caught, from a
  // watcher that `owner` owns, so that it goes before the application
  // object does. Needs the application object.
  void watch(QObject& owner, std::function<void()> onStop);

  // The first signal caught, 0 for none.
  int caught() const { return caught_; }

 private:
  void drain();

  QPointer<QSocketNotifier> notifier_;
  std::function<void()> onStop_;
  int caught_ = 0;
};

}  // namespace torvelin
