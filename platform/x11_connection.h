#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace torvelin {

// The toolkit's own connection to the X server; nullptr on another platform
// or before the application object exists.
xcb_connection_t* toolkitX11Connection();

// The visual of a screen's root window, the one new windows get by default,
// with its depth; `type` is null if the connection setup does not list it.
struct RootVisual {
  const xcb_visualtype_t* type = nullptr;
  std::uint8_t depth = 0;  // bits a pixel
};
RootVisual rootVisual(const xcb_screen_t& screen);

}  // namespace torvelin
