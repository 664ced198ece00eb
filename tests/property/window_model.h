#pragma once

// A second, independent statement of the window's rules, written as tables
// and plain arithmetic rather than in the handlers' own shape. The property
// test runs it side by side with the real window and compares them.

#include <cmath>
#include <cstdint>
#include <optional>

#include "window/torvelin.h"

namespace torvelin::property {

// Deliberate mistakes the model can be told to make, so that a test can show
// the comparison notices a model and a window that disagree.
enum class PlantedFault : std::uint8_t {
  None,
  CommaDoesNothing,       // "," posts nothing instead of a start forward
  RoundHalfAwayFromZero,  // 2.5 ms becomes 3 instead of 2
  ClickRestoresNothing,   // leaving scrub mode keeps n, mm and m as they are
};

// Nearest integer, a half going to the even neighbour. Exact for the
// magnitudes the pointer gives (far below 2^52).
inline double roundHalfEven(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;
  if (fraction < 0.5) return below;
  if (fraction > 0.5) return below + 1.0;
  return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

struct WindowModel {
  Int16 l, m, mm, n, m1, mm1, n1, nm, hl, v1, v2;
  Single XYold;
  int filled = 0;      // pic(0) to pic(filled - 1) hold their holders' pictures
  bool ended = false;  // quit: every handler does nothing from here on
  PlantedFault fault = PlantedFault::None;

  static constexpr int kFrames = 24;

  static int get(const Int16& value) { return value.value_or(0); }
  static Int16 set(int value) { return static_cast<std::int16_t>(value); }

  // What one tick leaves: the holder number on show, blank for an empty pic.
  struct TickResult {
    std::optional<int> shown;
  };

  std::optional<int> picture(int index) const {
    if (index < filled) return index;
    return std::nullopt;
  }

  TickResult tick() {
    const int code = get(n);
    if (code == command::kShowWordMark) return {picture(0)};
    if (v2.has_value()) {
      // Frames moved, and n, m, mm afterwards, by the command and direction
      // flags at the start of the tick.
      const int backward = get(m);
      const int forwardRun = get(mm);
      int move = 0;
      bool moves = true;  // a command that moves the cursor, by 0 or more
      switch (code) {
        case command::kRun:
          move = backward == 1 ? -1 : (backward == 0 ? 1 : 0);
          break;
        case command::kStartForward:
          move = 2;
          n = set(1), m = set(0), mm = set(1);
          break;
        case command::kStartBackward:
          move = -2;
          n = set(1), m = set(1), mm = set(0);
          break;
        case command::kStepForward:
          move = backward + forwardRun == 0 ? 1 : 0;
          n = set(0), m = set(0), mm = set(0);
          break;
        case command::kStepBackward:
          move = backward + forwardRun == 0 ? -1 : 0;
          n = set(0), m = set(0), mm = set(0);
          break;
        default:  // hold, or no command yet
          moves = false;
          break;
      }
      if (moves) l = set(((get(l) + move) % kFrames + kFrames) % kFrames);
    }
    // Before the activation sets v2 nothing moves or changes.
    return {picture(1 + get(l) + get(hl) * get(v2))};
  }

  // ESC ends the program; the key table's characters post commands.
  void key(char16_t typed) {
    switch (typed) {
      case 27: ended = true; break;
      case u'-': n = set(command::kStartBackward); break;
      case u'+': n = set(command::kStartForward); break;
      case u',':
        if (fault != PlantedFault::CommaDoesNothing) n = set(command::kStartForward);
        break;
      case u'/': n = set(command::kStepBackward); break;
      case u'!': n = set(command::kShowWordMark); break;
      case u'*':
      case u'.': n = set(command::kStepForward); break;
      default: break;
    }
  }

  // The interval handed to the timer in speed mode, unclamped; nullopt in
  // scrub mode, where the move posts a step instead.
  std::optional<std::int32_t> move(float x, float y) {
    std::optional<std::int32_t> interval;
    const float sum = x + y;
    if (get(nm) == 0) {
      const double v = static_cast<double>(x) * static_cast<double>(y) / 500.0 + 1.0;
      const double ms = fault == PlantedFault::RoundHalfAwayFromZero ? std::round(v) : roundHalfEven(v);
      interval = static_cast<std::int32_t>(ms);
    } else {
      const float previous = XYold.value_or(0.0f);
      n = set(sum < previous ? command::kStepBackward : command::kStepForward);
    }
    XYold = sum;
    return interval;
  }

  void click() {
    const bool enteringScrub = get(nm) == 0;
    if (enteringScrub) {
      n1 = n, mm1 = mm, m1 = m;
      nm = set(1);
    } else {
      nm = set(0);
      if (fault != PlantedFault::ClickRestoresNothing) n = n1, mm = mm1, m = m1;
    }
  }

  void finishActivation() {
    n = set(command::kRun);
    hl = set(0);
    v1 = set(23);
    v2 = set(24);
  }
};

}  // namespace torvelin::property
