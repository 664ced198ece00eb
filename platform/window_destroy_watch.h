#pragma once

#include <functional>

#include <QAbstractNativeEventFilter>
#include <QWidget>

namespace torvelin {

// Another X client can destroy the window outright (XDestroyWindow), with no
// close request first; the toolkit then goes on with no window at all. This
// watch sees the server's notice of it and runs `onDestroyed`, so that the
// program ends as at any other close. Does nothing on other platforms.
class WindowDestroyWatch final : public QAbstractNativeEventFilter {
 public:
  // Watches `window`'s native window from the moment it is created.
  WindowDestroyWatch(const QWidget& window, std::function<void()> onDestroyed);
  ~WindowDestroyWatch() override;
  WindowDestroyWatch(const WindowDestroyWatch&) = delete;
  WindowDestroyWatch& operator=(const WindowDestroyWatch&) = delete;

  // Whether the server has destroyed the window: nothing may be asked of it.
  bool destroyed() const { return destroyed_; }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  const QWidget& window_;
  std::function<void()> onDestroyed_;
  bool destroyed_ = false;
};

}  // namespace torvelin
