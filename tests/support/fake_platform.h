#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window/picture.h"
#include "window/runtime_error.h"
#include "window/torvelin.h"
#include "window/window_platform.h"

namespace torvelin::testing {

// A picture that knows which holder carries it.
class FakePicture final : public Picture {
 public:
  explicit FakePicture(int number) : holder(number) {}
  const int holder;
};

// A platform without a display: holders carry numbered pictures, every call
// is recorded, and events posted with `post` run at the next pump, nested
// inside the handler that pumps, as the real event loop runs them.
class FakePlatform final : public WindowPlatform {
 public:
  FakePlatform() {
    for (int i = 0; i < kPictureCount; ++i) holders.push_back(std::make_shared<const FakePicture>(i));
  }

  // Holder number of the picture on show; nullopt while the area is blank.
  std::optional<int> shown() const {
    if (!picture) return std::nullopt;
    return static_cast<const FakePicture&>(*picture).holder;
  }

  void post(std::function<void()> event) { pending.push_back(std::move(event)); }

  PictureRef holderPicture(std::int16_t index) override {
    if (index < 0 || index >= static_cast<int>(holders.size())) {
      throw RuntimeError(RuntimeError::Kind::PlatformCallFailed, "no holder " + std::to_string(index));
    }
    return holders[static_cast<std::size_t>(index)];
  }
  void setPicture(const PictureRef& p) override {
    picture = p;
    ++pictureSets;
  }
  void setTimerInterval(std::int32_t milliseconds) override { intervals.push_back(milliseconds); }
  void pumpEvents() override {
    ++pumps;
    if (onPump) onPump(pumps);
    // Only what is pending now; events posted by these handlers wait.
    std::deque<std::function<void()>> now;
    now.swap(pending);
    for (auto& event : now) event();
  }
  void endProgram() override { ++ends; }

  std::vector<PictureRef> holders;
  PictureRef picture;
  int pictureSets = 0;
  std::vector<std::int32_t> intervals;
  int pumps = 0;
  int ends = 0;
  std::deque<std::function<void()>> pending;
  std::function<void(int pump)> onPump;  // runs first at each pump, 1-based
};

// Typing one character into the display area.
inline void type(Torvelin& window, char16_t character) {
  auto code = static_cast<std::int16_t>(character);
  window.Picture1_KeyPress(code);
}

inline void move(Torvelin& window, float x, float y) { window.Picture1_MouseMove(0, 0, x, y); }

inline void ticks(Torvelin& window, int count) {
  for (int i = 0; i < count; ++i) window.Timer1_Timer();
}

}  // namespace torvelin::testing
