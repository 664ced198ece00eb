#pragma once

namespace torvelin {

// The window is laid out in screen pixels and shows its pictures one image
// pixel to one screen pixel, so the toolkit must not scale it for a desktop
// set to a larger scale (Xft.dpi, or the toolkit's own scale variables).
// Call before the application object is built: the toolkit reads its scale
// settings once, when it starts.
void useDevicePixels();

}  // namespace torvelin
