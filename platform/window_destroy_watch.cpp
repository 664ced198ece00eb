/*
 * Installs itself as an application-wide native event filter, picks out the X server's
 * DestroyNotify for the watched widget's native window and runs the callback once; the destructor
 * removes the filter only while the application object still exists.
 */
#include "window_destroy_watch.h"

#include <xcb/xcb.h>

#include <QCoreApplication>

namespace torvelin {

WindowDestroyWatch::WindowDestroyWatch(const QWidget& window, std::function<void()> onDestroyed)
    : window_(window), onDestroyed_(std::move(onDestroyed)) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowDestroyWatch::~WindowDestroyWatch() {
  if (QCoreApplication* application = QCoreApplication::instance()) {
    application->removeNativeEventFilter(this);
  }
}

bool WindowDestroyWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
  if (destroyed_ || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The server's own notice only: one that a client sent (the top bit set)
  // proves nothing.
  if (event->response_type != XCB_DESTROY_NOTIFY) return false;
  const auto* notice = static_cast<const xcb_destroy_notify_event_t*>(message);
  if (window_.internalWinId() == 0 || notice->window != window_.internalWinId()) return false;
  destroyed_ = true;
  onDestroyed_();
  // Returning false leaves the event to the toolkit as well.
  return false;
}

}  // namespace torvelin
