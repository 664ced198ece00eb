#pragma once

#include <array>
#include <functional>
#include <memory>

#include <QWidget>

#include "platform/display_area.h"
#include "platform/frame_set.h"
#include "platform/qt_picture.h"
#include "platform/tick_timer.h"
#include "platform/x11_window_watch.h"
#include "window/layout/window_description.h"
#include "window/runtime_error.h"
#include "window/torvelin.h"

namespace torvelin {

// The window platform on Qt: builds the window from its description, runs the
// handlers of `Torvelin` for toolkit events and carries out their requests.
class QtWindowPlatform final : public WindowPlatform {
 public:
  // Reports a fault that left a handler, once the window has been stopped;
  // the default prints it, shows it in a message box and, once the box is
  // dismissed, ends the process with status 1.
  using ErrorReporter = std::function<void(const RuntimeError&)>;

  // Builds the window with its controls and takes its pictures from
  // `pictures`, whose decoding may have started long before; every picture is
  // decoded once this returns. The tick timer runs from here on. Raises
  // RuntimeError if a picture cannot be decoded.
  explicit QtWindowPlatform(FrameSetDecoding&& pictures = FrameSetDecoding());
  ~QtWindowPlatform() override;
  QtWindowPlatform(const QtWindowPlatform&) = delete;
  QtWindowPlatform& operator=(const QtWindowPlatform&) = delete;

  // Shows the window with the keyboard focus in the display area; the
  // activation handler runs once, right after the first show.
  void show();

  void setErrorReporter(ErrorReporter reporter) { reportError_ = std::move(reporter); }
  static void reportAndExit(const RuntimeError& error);

  Torvelin& window() { return window_; }
  QWidget& topLevel();
  DisplayArea& displayArea() { return *displayArea_; }
  TickTimer& timer() { return *timer_; }
  const PictureRef& holder(int index) const { return holders_.at(static_cast<std::size_t>(index)); }

  // WindowPlatform
  PictureRef holderPicture(std::int16_t index) override;
  void setPicture(const PictureRef& picture) override;
  void setTimerInterval(std::int32_t milliseconds) override;
  void pumpEvents() override;
  void endProgram() override;

 private:
  class TopLevel;

  // Runs one handler; a fault leaving it halts the window, stops the timer,
  // then goes to the error reporter.
  void dispatch(const std::function<void()>& handler);

  std::array<PictureRef, layout::kHolderCount> holders_;
  std::unique_ptr<TopLevel> topLevel_;
  DisplayArea* displayArea_ = nullptr;  // owned by topLevel_
  TickTimer* timer_ = nullptr;          // owned by topLevel_
  std::unique_ptr<X11WindowWatch> x11Watch_;
  ErrorReporter reportError_ = &QtWindowPlatform::reportAndExit;
  Torvelin window_{*this};
};

}  // namespace torvelin
