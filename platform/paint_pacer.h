#pragma once

#include <chrono>
#include <cmath>

namespace torvelin {

// Decides when the display area repaints: at most once per refresh period of
// its screen, always with the latest picture, and never later than one period
// after a change. Ticks can set a new picture every millisecond; the screen
// shows only one of them per refresh, so painting the others is wasted work.
// Pure: the caller passes the time, and starts a timer when told to.
class PaintPacer {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;
  using Duration = Clock::duration;

  enum class Action {
    PaintNow,        // paint at once; the pacer counts it as done now
    PaintAtDue,      // paint at due(); start a timer for it, then call due()
    AlreadyPending,  // a paint is due already; it will show this change too
  };

  explicit PaintPacer(Duration period) : period_(period) {}

  // Takes effect from the next change.
  void setPeriod(Duration period) { period_ = period; }
  Duration period() const { return period_; }

  // The picture changed at `now`.
  Action changed(TimePoint now) {
    if (pending_) return Action::AlreadyPending;
    if (!painted_ || now - lastPaint_ >= period_) {
      paintedAt(now);
      return Action::PaintNow;
    }
    pending_ = true;
    return Action::PaintAtDue;
  }

  // When the pending paint is due.
  TimePoint due() const { return lastPaint_ + period_; }
  bool pending() const { return pending_; }

  // The pending paint's timer fired at `now`: paint.
  void duePaintDone(TimePoint now) {
    pending_ = false;
    paintedAt(now);
  }

 private:
  void paintedAt(TimePoint now) {
    painted_ = true;
    lastPaint_ = now;
  }

  Duration period_;
  TimePoint lastPaint_{};
  bool painted_ = false;
  bool pending_ = false;
};

// The refresh period of a screen that reports `hertz`. Screens that report
// nothing useful (0, as virtual ones may, or a rate no display runs at) are
// taken to refresh 60 times a second, the common rate.
inline PaintPacer::Duration refreshPeriod(double hertz) {
  constexpr double kFallbackHertz = 60;
  constexpr double kSlowestHertz = 20;
  constexpr double kFastestHertz = 1000;
  if (!std::isfinite(hertz) || hertz < kSlowestHertz || hertz > kFastestHertz) hertz = kFallbackHertz;
  return std::chrono::duration_cast<PaintPacer::Duration>(std::chrono::duration<double>(1.0 / hertz));
}

}  // namespace torvelin
