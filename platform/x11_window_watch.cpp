#include "x11_window_watch.h"

#include <xcb/xcb.h>

#include <cstdlib>

#include <QCoreApplication>

#include "platform/x11_connection.h"

namespace torvelin {

X11WindowWatch::X11WindowWatch(const QWidget& window, std::function<void()> onDestroyed)
    : window_(window), onDestroyed_(std::move(onDestroyed)) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

X11WindowWatch::~X11WindowWatch() {
  if (QCoreApplication* application = QCoreApplication::instance()) {
    application->removeNativeEventFilter(this);
  }
}

bool X11WindowWatch::windowManagerRunning() {
  xcb_connection_t* connection = toolkitX11Connection();
  if (connection == nullptr) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  // Only one client at a time can redirect the root's children's
  // configuration: the window manager.
  xcb_get_window_attributes_reply_t* root =
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, screen->root), nullptr);
  if (root == nullptr) return false;
  const bool redirected = (root->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
  std::free(root);
  return redirected;
}

bool X11WindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
  if (destroyed_ || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The server's own notice only: one that a client sent (the top bit set)
  // proves nothing.
  if (event->response_type != XCB_DESTROY_NOTIFY) return false;
  const auto* notice = static_cast<const xcb_destroy_notify_event_t*>(message);
  if (window_.internalWinId() == 0 || notice->window != window_.internalWinId()) return false;
  destroyed_ = true;
  onDestroyed_();
  return false;
}

}  // namespace torvelin
