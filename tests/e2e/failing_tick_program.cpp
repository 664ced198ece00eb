// A test program: the real window platform, with its own error report, whose
// tick fails as soon as the window is activated, the frame cursor having been
// forced out of range. Once the window has ended it puts a valid state back
// and sends the display area every kind of input directly, past the message
// box's modality, so that any handler still running would leave a trace.
//
// Standard output, one line each: "failing" once the cursor is forced,
// "events sent" once the input is delivered, then "handler ran after the
// error: <what>" for anything that changed after that.

#include <cstdio>
#include <string>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include "platform/qt_window_platform.h"

namespace {

using torvelin::QtWindowPlatform;
using torvelin::Torvelin;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// What any handler of the window would change.
struct Trace {
  torvelin::Int16 l, n, nm;
  torvelin::Single XYold;
  const torvelin::QtPicture* shown;
  std::int32_t interval;
  bool visible;

  static Trace of(QtWindowPlatform& platform) {
    const Torvelin& w = platform.window();
    return {w.l, w.n, w.nm, w.XYold, platform.displayArea().picture(), platform.timer().interval(),
            platform.topLevel().isVisible()};
  }
  std::string differenceFrom(const Trace& other) const {
    if (l != other.l || shown != other.shown) return "a tick moved the frame";
    if (n != other.n) return "a command was posted";
    if (nm != other.nm) return "a click switched the mouse mode";
    if (XYold != other.XYold || interval != other.interval) return "a pointer move was handled";
    if (visible != other.visible) return "the window was hidden by a quit";
    return "";
  }
};

void sendInput(QWidget& area) {
  const QPointF at(300, 200);
  const QPointF global = area.mapToGlobal(at);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Comma, Qt::NoModifier, QStringLiteral(","));
  QCoreApplication::sendEvent(&area, &key);
  QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&area, &move);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&area, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&area, &release);
  QMouseEvent doubleClick(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
  QCoreApplication::sendEvent(&area, &doubleClick);
}

}  // namespace

int main(int argc, char* argv[]) {
  int toolkitArgc = argc > 0 ? 1 : 0;
  QApplication app(toolkitArgc, argv);
  QtWindowPlatform platform;
  Torvelin& window = platform.window();
  platform.show();

  enum class Stage { Activating, Failing, Watching } stage = Stage::Activating;
  Trace afterError{};
  bool ranAfter = false;
  QTimer poll;
  // This timer is the test's own: it goes on inside the message box's loop.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    switch (stage) {
      case Stage::Activating:
        if (!window.v2) return;
        window.n = std::int16_t{0};
        window.l = std::int16_t{40};
        platform.setTimerInterval(1);
        stage = Stage::Failing;
        say("failing");
        return;
      case Stage::Failing:
        if (!window.ended()) return;
        // A tick would now show the next frame.
        window.l = std::int16_t{0};
        window.n = std::int16_t{1};
        afterError = Trace::of(platform);
        sendInput(platform.displayArea());
        stage = Stage::Watching;
        say("events sent");
        [[fallthrough]];
      case Stage::Watching:
        if (ranAfter) return;
        if (const std::string what = Trace::of(platform).differenceFrom(afterError); !what.empty()) {
          ranAfter = true;
          say("handler ran after the error: " + what);
        }
        return;
    }
  });
  poll.start(5);
  return QApplication::exec();
}
