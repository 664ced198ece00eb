#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torvelin::e2e {

// Whole rows of the window's pixels as opaque 0xFFRRGGBB, the layout of
// QImage::Format_RGB32: row `rows[i]` of the window is row i here.
struct Grab {
  int width = 0;
  std::vector<int> rows;  // window rows, top to bottom
  std::vector<std::uint32_t> pixels;

  const std::uint32_t* row(std::size_t i) const { return &pixels[i * static_cast<std::size_t>(width)]; }
};

// WM_NORMAL_HINTS: the fields the window sets; 0 where a flag is not set.
struct SizeHints {
  int minWidth = 0, minHeight = 0;
  int maxWidth = 0, maxHeight = 0;
};

// The test's own client connection to the server, to look at windows as the
// program draws them.
class XDisplay {
 public:
  explicit XDisplay(const std::string& display);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // The viewable top-level window of process `pid` (by _NET_WM_PID), waiting
  // up to `timeout` for it to be mapped.
  std::optional<xcb_window_t> waitForWindow(pid_t pid, std::chrono::milliseconds timeout);
  // Every viewable top-level window of process `pid`, bottom to top.
  std::vector<xcb_window_t> viewableWindows(pid_t pid);
  bool isViewable(xcb_window_t window);

  // Waits up to `timeout` until `window` holds the keyboard focus.
  bool waitForFocus(xcb_window_t window, std::chrono::milliseconds timeout);

  // The text of a string property (STRING or UTF8_STRING), if set.
  std::optional<std::string> textProperty(xcb_window_t window, const std::string& name);
  std::optional<SizeHints> normalHints(xcb_window_t window);
  // The values of a property of 32-bit numbers (CARDINAL); empty if unset.
  std::vector<std::uint32_t> cardinalProperty(xcb_window_t window, const std::string& name);
  struct Geometry {
    int x = 0, y = 0;  // top-left corner on the screen, px
    int width = 0, height = 0;
  };
  Geometry geometry(xcb_window_t window);

  // The leftmost `width` pixels of each of the window's rows `rows`, read
  // in one round trip.
  Grab grab(xcb_window_t window, int width, const std::vector<int>& rows);

  // The window's top-left `width` × `height` pixels on a TrueColor screen of
  // any depth, each channel widened to 8 bits (a 5-bit 31 reads as 255).
  Grab grabAnyDepth(xcb_window_t window, int width, int height);

  // A close request as a window manager sends it: WM_DELETE_WINDOW in a
  // WM_PROTOCOLS client message.
  void sendCloseRequest(xcb_window_t window);

  // Takes the window manager's part: from here on, other clients' requests
  // to map, move or resize top-level windows come to this connection instead
  // of being carried out. False if another client has that part already.
  bool becomeWindowManager();
  // Resizes `window` as a window manager does: carried out at once.
  void resize(xcb_window_t window, int width, int height);
  // How many requests to move or resize `window` came in within `span`,
  // once this connection is the window manager.
  int configureRequests(xcb_window_t window, std::chrono::milliseconds span);

 private:
  xcb_atom_t atom(const std::string& name);
  std::vector<std::uint8_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t* type);

  xcb_connection_t* connection_ = nullptr;
  const xcb_screen_t* screen_ = nullptr;
};

}  // namespace torvelin::e2e
