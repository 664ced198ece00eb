/*
 * Drives a TickTimer from a Linux timerfd on the monotonic clock. arm programs a periodic deadline
 * grid, and a QSocketNotifier wakes the event loop when the descriptor turns readable. onExpired
 * then drains the expiration count and runs the handler once. start arms and enables, stop disarms
 * and disables, and setInterval re-arms only for a changed interval while running.
 */
#include "tick_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <cstring>
#include <utility>

#include <QSocketNotifier>

#include "window/runtime_error.h"

namespace torvelin {

namespace {

constexpr std::int32_t kShortestInterval = 1;  // ms

itimerspec period(std::int32_t milliseconds) {
  timespec every{};
  every.tv_sec = milliseconds / 1000;
  // Example: 1500 ms gives 1 s and 500 000 000 ns; the same value serves as first deadline and as
  // period, which keeps later deadlines on one grid.
  every.tv_nsec = static_cast<long>(milliseconds % 1000) * 1'000'000L;
  return itimerspec{every, every};
}

[[noreturn]] void failed(const char* call) {
  throw RuntimeError(RuntimeError::Kind::PlatformCallFailed,
                     std::string("timer: ") + call + ": " + std::strerror(errno));
}

}  // namespace

TickTimer::TickTimer(std::function<void()> onTick, QObject* parent)
    : QObject(parent), onTick_(std::move(onTick)) {
  fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ < 0) failed("timerfd_create");
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { onExpired(); });
}

TickTimer::~TickTimer() {
  // The notifier goes before the descriptor it watches is closed.
  delete notifier_;
  ::close(fd_);
}

std::int32_t TickTimer::effectiveInterval(std::int32_t requested) {
  return std::max(requested, kShortestInterval);
}

void TickTimer::start(std::int32_t milliseconds) {
  interval_ = effectiveInterval(milliseconds);
  arm(interval_);
  active_ = true;
  notifier_->setEnabled(true);
}

void TickTimer::setInterval(std::int32_t milliseconds) {
  const std::int32_t next = effectiveInterval(milliseconds);
  if (next == interval_) return;
  interval_ = next;
  // While stopped only interval_ changes; the next start arms it.
  if (active_) arm(interval_);
}

void TickTimer::stop() {
  // Stopping cannot fail: if the disarm does, the expirations are no longer
  // even read, so they neither tick nor wake the event loop.
  const itimerspec disarmed{};
  timerfd_settime(fd_, 0, &disarmed, nullptr);
  active_ = false;
  notifier_->setEnabled(false);
}

void TickTimer::arm(std::int32_t milliseconds) {
  // Re-arming also clears expirations not yet read.
  const itimerspec spec = period(milliseconds);
  if (timerfd_settime(fd_, 0, &spec, nullptr) != 0) {
    failed("timerfd_settime");
  }
}

void TickTimer::onExpired() {
  std::uint64_t expirations = 0;
  // The 8-byte expiration count is read and discarded, so any number of missed deadlines gives one
  // tick; a short or failed read of the non-blocking descriptor gives none.
  if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations) return;
  if (!active_) return;
  ++tickCount_;
  onTick_();
}

}  // namespace torvelin
