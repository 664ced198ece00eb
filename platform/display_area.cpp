#include "display_area.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTransform>

#include "platform/user_scale.h"

namespace torvelin {

namespace {

constexpr std::int16_t kEscapeCode = 27;

// Clicks and double-clicks come from the primary button only, as users expect
// of a click; the other buttons still capture the pointer for moves.
constexpr Qt::MouseButton kClickButton = Qt::LeftButton;

}  // namespace

DisplayArea::DisplayArea(QWidget* parent, Handlers handlers)
    : QWidget(parent), handlers_(std::move(handlers)), pacer_(refreshPeriod(0)) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);  // moves arrive with no button held too
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  dueTimer_.setSingleShot(true);
  dueTimer_.setTimerType(Qt::PreciseTimer);
  connect(&dueTimer_, &QTimer::timeout, this, [this] { paintDue(); });
  x11_ = X11PicturePainter::forToolkitDisplay();
  if (x11_) {
    // On X11 the area has a window of its own that it paints straight from
    // the server's copies of the pictures, with no backing store between.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
  }
}

QPaintEngine* DisplayArea::paintEngine() const { return x11_ ? nullptr : QWidget::paintEngine(); }

void DisplayArea::setPicture(std::shared_ptr<const QtPicture> picture) {
  if (picture == picture_) return;  // the same picture again changes nothing on screen
  picture_ = std::move(picture);
  if (pacer_.pending()) return;  // the paint already due shows this picture
  if (const QScreen* on = screen()) pacer_.setPeriod(refreshPeriod(on->refreshRate()));
  const PaintPacer::TimePoint now = PaintPacer::Clock::now();
  if (pacer_.changed(now) == PaintPacer::Action::PaintNow) {
    repaintLatest();
    return;
  }
  // Due later: rounded up to whole ms, the timer's unit, never before the
  // period ends.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(pacer_.due() - now);
  dueTimer_.start(std::max(wait, std::chrono::milliseconds(0)));
}

void DisplayArea::paintDue() {
  pacer_.duePaintDone(PaintPacer::Clock::now());
  repaintLatest();
}

void DisplayArea::repaintLatest() {
  // The X11 painter adds whatever differs from the picture on show by itself;
  // it needs only a paint, not a region.
  if (x11_) {
    update(QRect(0, 0, 1, 1));
  } else {
    update();
  }
}

void DisplayArea::paintEvent(QPaintEvent* event) {
  if (x11_) {
    // The X11 painter works in device pixels, where pictures show 1:1.
    const QTransform toDevice = QTransform::fromScale(devicePixelRatioF(), devicePixelRatioF());
    x11_->show(static_cast<std::uint32_t>(winId()), picture_ ? &picture_->image() : nullptr,
               toDevice.mapRect(rect()), toDevice.map(event->region()), palette().color(QPalette::Button));
    return;
  }
  QPainter painter(this);
  const QRegion dirty = event->region();
  QRegion background = dirty;
  if (picture_) {
    const QImage& image = picture_->image();
    painter.drawImage(QPoint(0, 0), image);
    background -= QRect(QPoint(0, 0), image.size());
  }
  // Wherever the picture does not reach, nothing of an earlier one remains.
  for (const QRect& rect : background) painter.fillRect(rect, palette().color(QPalette::Button));
}

void DisplayArea::keyPressEvent(QKeyEvent* event) {
  // The character typed, whatever modifiers are held: Shift or Ctrl with a
  // key still types what the keyboard makes of it, as in any text field. So
  // Ctrl+[ and Ctrl+3, which type ESC under X11, quit like the Esc key.
  QString text = event->text();
  if (text.isEmpty() && event->key() == Qt::Key_Escape) text = QChar(kEscapeCode);
  // Keys that type no character reach no handler; auto-repeats do.
  for (const QChar character : text) handlers_.keyPress(static_cast<std::int16_t>(character.unicode()));
}

void DisplayArea::mouseMoveEvent(QMouseEvent* event) {
  // The pixel under the pointer; while a button is held the pointer stays
  // captured here, and positions beyond the area come out negative or large.
  const QPointF position = event->position();
  const int column = static_cast<int>(std::floor(position.x()));
  const int row = static_cast<int>(std::floor(position.y()));
  handlers_.mouseMove(userScaleX(column, width()), userScaleY(row, height()));
}

// Taking the press keeps the pointer captured here until the release.
void DisplayArea::mousePressEvent(QMouseEvent* event) { event->accept(); }

void DisplayArea::mouseReleaseEvent(QMouseEvent* event) {
  // A click is a press and a release of the click button over the visible
  // part of the area; releasing elsewhere after a drag is no click.
  if (event->button() != kClickButton) return;
  if (!visibleRegion().contains(event->position().toPoint())) return;
  handlers_.click();
}

void DisplayArea::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != kClickButton) return;
  handlers_.doubleClick();
}

bool DisplayArea::focusNextPrevChild(bool /*next*/) {
  // The only control that takes the focus keeps it; Tab arrives as a character.
  return false;
}

}  // namespace torvelin
