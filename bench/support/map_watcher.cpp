/*
 * Connects to the X server named by $DISPLAY and reports top-level windows as they are mapped,
 * then asks a chosen window to close. The constructor subscribes to structure changes under the
 * root window and interns the two atoms once, and requestClose uses those atoms later. waitForMap
 * drains queued events first and sleeps on the connection's socket only when the queue is empty.
 * The connection belongs to the object and is closed in the destructor.
 */
#include "bench/support/map_watcher.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/support/measure.h"

namespace torvelin::bench {

namespace {

std::uint32_t atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  // The only_if_exists flag is 0, so the atom is created if it is missing. The reply is freed with
  // free, and a failed request yields 0.
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : 0;
}

}  // namespace

MapWatcher::MapWatcher() {
  connection_ = xcb_connect(nullptr, nullptr);
  // xcb_connect returns a connection object even when it fails, so it still has to be disconnected
  // before throwing.
  if (xcb_connection_has_error(connection_) != 0) {
    xcb_disconnect(connection_);
    throw std::runtime_error("cannot connect to the X server");
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  root_ = screen->root;
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  // Substructure notification on the root makes the server report MapNotify for the root's
  // children, that is, top-level windows.
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
  protocols_ = atom(connection_, "WM_PROTOCOLS");
  deleteWindow_ = atom(connection_, "WM_DELETE_WINDOW");
  xcb_flush(connection_);
}

MapWatcher::~MapWatcher() { xcb_disconnect(connection_); }

std::uint32_t MapWatcher::waitForMap(double timeoutSeconds) {
  const double deadline = monotonicSeconds() + timeoutSeconds;
  for (;;) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      std::uint32_t mapped = 0;
      // Masking off the high bit also matches events that were delivered through SendEvent.
      if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
        const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        // Menus and tooltips bypass the window manager; the main window does not.
        if (map->event == root_ && map->override_redirect == 0) mapped = map->window;
      }
      // Every event from xcb_poll_for_event is heap-allocated and is freed before any return.
      std::free(event);
      if (mapped != 0) return mapped;
    }
    // An empty queue and a broken connection both make xcb_poll_for_event return null, so the
    // connection's error state is checked here.
    if (xcb_connection_has_error(connection_) != 0) throw std::runtime_error("X connection lost");
    const double left = deadline - monotonicSeconds();
    if (left <= 0) return 0;
    pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
    // The extra millisecond keeps a remainder such as 0.4 ms from truncating to a zero timeout.
    // The return value does not matter, because the loop re-checks the events and the deadline.
    poll(&readable, 1, static_cast<int>(left * 1000) + 1);
  }
}

void MapWatcher::requestClose(std::uint32_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = protocols_;
  message.data.data32[0] = deleteWindow_;
  message.data.data32[1] = XCB_CURRENT_TIME;
  // With an empty event mask, the server delivers the message to the client that created the
  // window, which is how a window manager's close request arrives.
  xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection_);
}

}  // namespace torvelin::bench
