#pragma once

#include <optional>
#include <string>

namespace torvelin {

// Why the toolkit would find no display to show the window on, checked
// before the application object exists: the toolkit itself then aborts with
// a page of advice, or, on a display it cannot draw on (8-bit colour), shows
// a black window and warns at every repaint. The check follows the toolkit's
// own choice of platform (QT_QPA_PLATFORM, else Wayland in a Wayland session,
// then X11), trying the entries in turn as it does. nullopt when an X11
// display opens and can show the pictures, or when the platform the toolkit
// will take is one this check cannot look into (offscreen, for one): then
// the toolkit decides.
std::optional<std::string> displayProblem();

}  // namespace torvelin
