#include "qt_window_platform.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QResizeEvent>
#include <QShowEvent>

#include "platform/frame_set.h"
#include "window/layout/window_description.h"

namespace torvelin {

using layout::pixels;

// The top-level window: fixed size, its own colour, and the window events the
// platform acts on: the first show, a close by the window system and a resize
// that another client forced on it.
class QtWindowPlatform::TopLevel final : public QWidget {
 public:
  std::function<void()> onFirstShow;
  std::function<void()> onClose;

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    if (shown_ || event->spontaneous()) return;
    shown_ = true;
    // Queued so that it runs once the window is mapped and can take input
    // and paint while the activation pumps events.
    QMetaObject::invokeMethod(this, [this] { onFirstShow(); }, Qt::QueuedConnection);
  }

  void closeEvent(QCloseEvent* event) override {
    event->accept();
    onClose();
  }

  // A window manager keeps the window at its fixed size by the size hints;
  // without one, another client can still resize it, and the window puts its
  // own size back. Under a window manager its word stands: asking again
  // would only start a tug of war.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (event->size() == minimumSize() || X11WindowWatch::windowManagerRunning()) return;
    QMetaObject::invokeMethod(this, [this] { resize(minimumSize()); }, Qt::QueuedConnection);
  }

 private:
  bool shown_ = false;
};

QtWindowPlatform::QtWindowPlatform(FrameSetDecoding&& pictures) : topLevel_(std::make_unique<TopLevel>()) {
  TopLevel& top = *topLevel_;
  top.setWindowTitle(QString::fromUtf8(layout::kCaption.data(),
                                       static_cast<qsizetype>(layout::kCaption.size())));
  top.setFixedSize(pixels(layout::kClientWidth), pixels(layout::kClientHeight));
  // A window that cannot be resized offers no maximise button either.
  top.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                     Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  QPalette palette = top.palette();
  palette.setColor(QPalette::Window, QColor(layout::kWindowColour.red, layout::kWindowColour.green,
                                            layout::kWindowColour.blue));
  top.setPalette(palette);
  top.onFirstShow = [this] { dispatch([this] { window_.Form_Activate(); }); };
  top.onClose = [this] { window_.quit(); };
  // Destroyed by another client: the program ends as at a close.
  x11Watch_ = std::make_unique<X11WindowWatch>(top, [this] { window_.quit(); });

  DisplayArea::Handlers handlers;
  handlers.keyPress = [this](std::int16_t code) {
    dispatch([this, code] {
      std::int16_t KeyAscii = code;
      window_.Picture1_KeyPress(KeyAscii);
    });
  };
  handlers.mouseMove = [this](float x, float y) {
    dispatch([this, x, y] {
      float X = x;
      float Y = y;
      window_.Picture1_MouseMove(0, 0, X, Y);
    });
  };
  handlers.click = [this] { dispatch([this] { window_.Picture1_Click(); }); };
  handlers.doubleClick = [this] { dispatch([this] { window_.Picture1_DblClick(); }); };
  displayArea_ = new DisplayArea(&top, std::move(handlers));
  displayArea_->setGeometry(pixels(layout::kDisplayLeft), pixels(layout::kDisplayTop),
                            pixels(layout::kDisplayWidth), pixels(layout::kDisplayHeight));
  displayArea_->setFocus();

  // The widgets above are built while the last pictures are still decoding.
  std::vector<QImage> images = pictures.join();
  for (std::size_t i = 0; i < holders_.size(); ++i) {
    holders_[i] = std::make_shared<const QtPicture>(std::move(images.at(i)));
  }

  timer_ = new TickTimer([this] { dispatch([this] { window_.Timer1_Timer(); }); }, &top);
  timer_->start(layout::kTimerInterval);
}

QtWindowPlatform::~QtWindowPlatform() = default;

QWidget& QtWindowPlatform::topLevel() { return *topLevel_; }

void QtWindowPlatform::show() {
  topLevel_->show();
  // Without a window manager a new window gets no keyboard focus until it is
  // clicked; asking for it here lets typed characters work from the start.
  topLevel_->activateWindow();
  displayArea_->setFocus();
}

void QtWindowPlatform::dispatch(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const RuntimeError& error) {
    // Stopped before the report: the message box runs an event loop of its
    // own, and nothing may tick or take input behind it. Once halted, every
    // handler of the window does nothing, as after a quit.
    window_.halt();
    timer_->stop();
    reportError_(error);
  }
}

void QtWindowPlatform::reportAndExit(const RuntimeError& error) {
  const std::string text = std::string("Run-time error: ") + error.what();
  std::fprintf(stderr, "Torvelin2: %s\n", text.c_str());
  std::fflush(stderr);
  QMessageBox::critical(nullptr, QStringLiteral("Torvelin2"), QString::fromStdString(text));
  std::_Exit(EXIT_FAILURE);
}

PictureRef QtWindowPlatform::holderPicture(std::int16_t index) {
  if (index < 0 || index >= layout::kHolderCount) {
    throw RuntimeError(RuntimeError::Kind::PlatformCallFailed,
                       "no image holder " + std::to_string(index));
  }
  return holders_[static_cast<std::size_t>(index)];
}

void QtWindowPlatform::setPicture(const PictureRef& picture) {
  // Every picture the window holds came from this platform's holders.
  displayArea_->setPicture(std::static_pointer_cast<const QtPicture>(picture));
}

void QtWindowPlatform::setTimerInterval(std::int32_t milliseconds) { timer_->setInterval(milliseconds); }

void QtWindowPlatform::pumpEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtWindowPlatform::endProgram() {
  timer_->stop();
  // A window that another client destroyed is gone from the screen already.
  if (!x11Watch_->destroyed()) topLevel_->hide();
  QCoreApplication::exit(0);
}

}  // namespace torvelin
