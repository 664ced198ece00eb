#pragma once

#include <cstdint>
#include <functional>

#include <QObject>

class QSocketNotifier;

namespace torvelin {

// A periodic timer whose deadlines stay on a fixed grid, so that at 1 ms it
// keeps close to 1000 ticks a second. Deadlines missed while a handler ran
// coalesce into one tick: there is never a burst of catch-up ticks.
class TickTimer final : public QObject {
 public:
  explicit TickTimer(std::function<void()> onTick, QObject* parent = nullptr);
  ~TickTimer() override;
  TickTimer(const TickTimer&) = delete;
  TickTimer& operator=(const TickTimer&) = delete;

  // Starts the countdown afresh at `milliseconds`.
  void start(std::int32_t milliseconds);
  // Takes a new interval while running. Asking for the interval in force
  // keeps the countdown, so a steadily moving pointer cannot starve the ticks.
  void setInterval(std::int32_t milliseconds);
  void stop();

  bool isActive() const { return active_; }
  // Ticks delivered since the timer was made.
  std::uint64_t tickCount() const { return tickCount_; }
  // The interval the timer runs at, in ms.
  std::int32_t interval() const { return interval_; }

  // Intervals of 0 or less ask for no wait between ticks; the timer runs them
  // at its shortest period, 1 ms, as fast as it goes, rather than refusing
  // them or stopping: a pointer dragged far out means "faster".
  static std::int32_t effectiveInterval(std::int32_t requested);

 private:
  void arm(std::int32_t milliseconds);
  void onExpired();

  std::function<void()> onTick_;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  std::int32_t interval_ = 0;
  bool active_ = false;
  std::uint64_t tickCount_ = 0;
};

}  // namespace torvelin
