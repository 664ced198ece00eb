#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "picture.h"
#include "window_platform.h"

namespace torvelin {

// A window state value: unset until first written, and read as 0 wherever it
// is used. A copy keeps "unset", so a value put back from it is unset again.
using Int16 = std::optional<std::int16_t>;
using Single = std::optional<float>;

// Command codes that input handlers post into `n`; the tick gives them effect.
namespace command {
inline constexpr std::int16_t kHold = 0;
inline constexpr std::int16_t kRun = 1;
inline constexpr std::int16_t kStepForward = 2;
inline constexpr std::int16_t kStartForward = 3;
inline constexpr std::int16_t kStartBackward = -1;
inline constexpr std::int16_t kStepBackward = -2;
inline constexpr std::int16_t kShowWordMark = -3;
}  // namespace command

inline constexpr int kPictureCount = 25;  // pic(0) the word mark, pic(1..24) the frames

// The playback window. Its handlers hold all the rules; the platform only
// delivers events to them and carries out the few operations they ask for.
class Torvelin {
 public:
  explicit Torvelin(WindowPlatform& platform) : platform_(platform) {}

  // Handlers, named after control and event.
  void Form_Activate();
  void Timer1_Timer();
  void Picture1_KeyPress(std::int16_t& KeyAscii);
  void Picture1_MouseMove(std::int16_t Button, std::int16_t Shift, float& X, float& Y);
  void Picture1_Click();
  void Picture1_DblClick();

  // Ends the program at once: ESC, a double-click, or the window system
  // closing the window. No handler does anything after it.
  void quit();
  bool ended() const { return ended_; }
  // Ends the window without asking the platform to end the program: for a
  // run-time error that left a handler, after which the platform shows its
  // message and ends the program itself. No handler does anything after it;
  // a close or a stop signal meanwhile still ends the program through quit().
  void halt() { ended_ = true; }

  // Window state, shared by all handlers.
  Int16 l;    // frame cursor, 0 to 23
  Int16 m;    // 1 while running backward
  Int16 mm;   // 1 while running forward after a start-forward command
  Int16 n;    // command code, see `command`
  Int16 m1;   // m, mm and n saved on entering scrub mode
  Int16 mm1;
  Int16 n1;
  Int16 nm;   // mouse mode: 0 (or unset) speed, 1 scrub
  Int16 hl;   // bank offset, 0
  Int16 v1;   // one frame back, modulo v2: 23
  Int16 v2;   // number of frames and modulus of l: 24
  Single XYold;  // X + Y of the previous pointer move, user-scale units

  std::array<PictureRef, kPictureCount> pic;

 private:
  PictureRef& picAt(std::int32_t index);

  WindowPlatform& platform_;
  bool ended_ = false;        // every handler does nothing
  bool endRequested_ = false;  // the platform was asked to end the program
};

}  // namespace torvelin
