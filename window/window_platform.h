#pragma once

#include <cstdint>

#include "picture.h"

namespace torvelin {

// The few services the window needs of its platform. The platform builds the
// window from its description, turns toolkit events into handler calls and
// keeps no animation state of its own.
class WindowPlatform {
 public:
  virtual ~WindowPlatform() = default;

  // The picture that image holder `index` carries, decoded once when the
  // window was built. Raises RuntimeError when there is no such holder.
  virtual PictureRef holderPicture(std::int16_t index) = 0;

  // Shows `picture` at the display area's top-left corner; empty leaves the
  // area blank.
  virtual void setPicture(const PictureRef& picture) = 0;

  // Changes the tick timer's interval while it runs.
  virtual void setTimerInterval(std::int32_t milliseconds) = 0;

  // Runs the handlers of all pending events, then returns.
  virtual void pumpEvents() = 0;

  // Ends the program. The window has already stopped taking events when this
  // is called, so no handler of ours runs after it.
  virtual void endProgram() = 0;

 protected:
  WindowPlatform() = default;
  WindowPlatform(const WindowPlatform&) = default;
  WindowPlatform& operator=(const WindowPlatform&) = default;
};

}  // namespace torvelin
