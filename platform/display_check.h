#pragma once

#include <optional>
#include <string>

struct xcb_connection_t;

namespace torvelin {

// Why the toolkit would find no display to show the window on, checked
// before the application object exists: the toolkit itself then aborts with
// a page of advice, or, on a display it cannot draw on (8-bit colour), shows
// a black window and warns at every repaint. The check follows the toolkit's
// own choice of platform (QT_QPA_PLATFORM, else Wayland in a Wayland session,
// then X11), trying the entries in turn as it does.
class DisplayCheck {
 public:
  DisplayCheck();
  ~DisplayCheck();
  DisplayCheck(const DisplayCheck&) = delete;
  DisplayCheck& operator=(const DisplayCheck&) = delete;

  // nullopt when an X11 display opens and can show the pictures, or when the
  // platform the toolkit will take is one this check cannot look into
  // (offscreen, for one): then the toolkit decides.
  const std::optional<std::string>& problem() const { return problem_; }

  // Closes the check's own connection to the X11 display; call it once the
  // toolkit has its own. Until then the connection stays open: a server
  // whose last client leaves resets itself, or ends if it was started so,
  // and the toolkit would find it resetting or gone.
  void release();

 private:
  std::optional<std::string> problem_;
  xcb_connection_t* connection_ = nullptr;
};

}  // namespace torvelin
