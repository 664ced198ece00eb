#pragma once

#include <cstdint>

struct xcb_connection_t;

namespace torvelin::bench {

// Watches the X server of $DISPLAY for top-level windows of other programs
// being mapped, and asks such a window to close the way a window manager
// does (WM_DELETE_WINDOW), so that the real program can be timed from the
// outside without changing it.
class MapWatcher {
 public:
  MapWatcher();
  ~MapWatcher();
  MapWatcher(const MapWatcher&) = delete;
  MapWatcher& operator=(const MapWatcher&) = delete;

  // Waits for the next top-level map; returns the window, or 0 after
  // `timeoutSeconds`.
  std::uint32_t waitForMap(double timeoutSeconds);

  void requestClose(std::uint32_t window);

 private:
  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  std::uint32_t protocols_ = 0;
  std::uint32_t deleteWindow_ = 0;
};

}  // namespace torvelin::bench
