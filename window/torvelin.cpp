#include "torvelin.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "runtime_error.h"

namespace torvelin {

namespace {

int read(const Int16& value) { return value.value_or(0); }
float read(const Single& value) { return value.value_or(0.0f); }

// Every value the handlers store fits 16 bits: cursor sums stay below 48 and
// the rest are small constants.
Int16 int16(int value) { return static_cast<std::int16_t>(value); }

constexpr std::int16_t kEscape = 27;

// Characters typed into the display area, tested in this order; every row is
// tested, and a row matches when the typed character is any of its own.
struct KeyCommand {
  std::u16string_view characters;
  std::int16_t code;
};
constexpr std::array<KeyCommand, 5> kKeyTable{{
    {u"-", command::kStartBackward},
    {u"+,", command::kStartForward},
    {u"/", command::kStepBackward},
    {u"!", command::kShowWordMark},
    {u"*.", command::kStepForward},
}};

// The speed mode's interval divisor: X × Y / 500 + 1 ms is 1 ms everywhere
// over the visible display area.
constexpr double kSpeedDivisor = 500.0;

void requireFinite(double value) {
  if (!std::isfinite(value)) {
    throw RuntimeError(RuntimeError::Kind::FloatingPointFault,
                       "floating-point fault in the pointer position");
  }
}

}  // namespace

PictureRef& Torvelin::picAt(std::int32_t index) {
  if (index < 0 || index >= kPictureCount) {
    throw RuntimeError(RuntimeError::Kind::IndexOutOfRange,
                       "picture index " + std::to_string(index) + " out of range 0 to 24");
  }
  return pic[static_cast<std::size_t>(index)];
}

void Torvelin::Form_Activate() {
  if (ended_) return;
  for (std::int16_t i = 0; i < kPictureCount; ++i) {
    picAt(i) = platform_.holderPicture(i);
    // Input and ticks pending now run here, each to completion.
    platform_.pumpEvents();
    // A quit or a close inside the pump leaves the rest of the fill undone.
    if (ended_) return;
  }
  n = command::kRun;
  hl = int16(0);
  v1 = int16(23);
  v2 = int16(24);
}

void Torvelin::Timer1_Timer() {
  if (ended_) return;
  if (read(n) == command::kShowWordMark) {
    platform_.setPicture(picAt(0));
    return;
  }
  // Until the activation has set v2 there is no modulus to reduce the cursor
  // by; a start or step posted during the fill then moves nothing, and the
  // activation's closing run command replaces it anyway.
  const int frames = read(v2);
  if (frames != 0) {
    const auto wrap = [frames](int cursor) { return int16(cursor % frames); };
    if (read(n) == command::kStartBackward) {
      l = wrap(read(l) + read(v1));
      mm = int16(0);
      m = int16(1);
      n = command::kRun;
    }
    if (read(n) == command::kStartForward) {
      l = wrap(read(l) + 1);
      m = int16(0);
      mm = int16(1);
      n = command::kRun;
    }
    if (read(n) == command::kStepBackward) {
      l = wrap(read(l) + read(v1) + read(m) + read(mm));
      mm = int16(0);
      m = int16(0);
      n = command::kHold;
    }
    if (read(n) == command::kStepForward) {
      l = wrap(read(l) + 1 - read(m) - read(mm));
      mm = int16(0);
      m = int16(0);
      n = command::kHold;
    }
    if (read(n) != 0 && read(m) == 0) l = wrap(read(l) + read(n));
    if (read(m) == 1) l = wrap(read(l) + read(v1));
  }
  const std::int32_t index = (1 + read(l)) + read(hl) * read(v2);
  platform_.setPicture(picAt(index));
}

void Torvelin::Picture1_KeyPress(std::int16_t& KeyAscii) {
  if (ended_) return;
  if (KeyAscii == kEscape) {
    quit();
    return;
  }
  const auto typed = static_cast<char16_t>(KeyAscii);
  for (const KeyCommand& row : kKeyTable) {
    if (row.characters.find(typed) != std::u16string_view::npos) n = row.code;
  }
}

void Torvelin::Picture1_MouseMove(std::int16_t /*Button*/, std::int16_t /*Shift*/, float& X,
                                  float& Y) {
  if (ended_) return;
  const float sum = X + Y;  // user-scale units, rounded to single precision
  if (read(nm) == 0) {
    // Speed mode: the product of two floats is exact in double precision.
    const double v = static_cast<double>(X) * static_cast<double>(Y) / kSpeedDivisor + 1.0;
    requireFinite(v);
    // Nearest integer, halves to even (the default rounding mode).
    const double rounded = std::nearbyint(v);
    if (rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max()) {
      throw RuntimeError(RuntimeError::Kind::FloatingPointFault,
                         "timer interval from the pointer position overflows");
    }
    platform_.setTimerInterval(static_cast<std::int32_t>(rounded));
  } else {
    requireFinite(static_cast<double>(sum));
    n = sum < read(XYold) ? command::kStepBackward : command::kStepForward;
  }
  requireFinite(static_cast<double>(sum));
  XYold = sum;
}

void Torvelin::Picture1_Click() {
  if (ended_) return;
  if (read(nm) == 0) {
    n1 = n;
    mm1 = mm;
    m1 = m;
  }
  nm = int16((read(nm) + 1) % 2);
  if (read(nm) == 0) {
    n = n1;
    mm = mm1;
    m = m1;
  }
}

void Torvelin::Picture1_DblClick() {
  if (ended_) return;
  quit();
}

void Torvelin::quit() {
  if (endRequested_) return;
  ended_ = true;
  endRequested_ = true;
  platform_.endProgram();
}

}  // namespace torvelin
