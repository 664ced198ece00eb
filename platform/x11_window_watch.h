#pragma once

#include <functional>

#include <QAbstractNativeEventFilter>
#include <QWidget>

namespace torvelin {

// What other X clients may do to the window behind the toolkit's back.
//
// Another client can destroy the window outright (XDestroyWindow), with no
// close request first; the toolkit then goes on with no window at all. The
// watch sees the server's notice of it and runs `onDestroyed`, so that the
// program ends as at any other close.
//
// Another client can also resize the window; a window manager holds the
// window to its size hints, but without one nothing does.
//
// Off X11 the watch sees nothing and no window manager is running.
class X11WindowWatch final : public QAbstractNativeEventFilter {
 public:
  // Watches `window`'s native window from the moment it is created.
  X11WindowWatch(const QWidget& window, std::function<void()> onDestroyed);
  ~X11WindowWatch() override;
  X11WindowWatch(const X11WindowWatch&) = delete;
  X11WindowWatch& operator=(const X11WindowWatch&) = delete;

  // Whether the server has destroyed the window: nothing may be asked of it.
  bool destroyed() const { return destroyed_; }

  // Whether a window manager runs now, which then decides the window's size.
  static bool windowManagerRunning();

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  const QWidget& window_;
  std::function<void()> onDestroyed_;
  bool destroyed_ = false;
};

}  // namespace torvelin
