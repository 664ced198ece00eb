#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QTimer>
#include <QWidget>

#include "platform/paint_pacer.h"
#include "platform/qt_picture.h"
#include "platform/x11_picture_painter.h"

namespace torvelin {

// The display area `Picture1`: shows one picture at its top-left corner over
// the desktop's button-face colour and turns input into handler calls. It
// repaints at most once per refresh of its screen, always with the latest
// picture, however often the picture changes.
class DisplayArea final : public QWidget {
 public:
  struct Handlers {
    std::function<void(std::int16_t code)> keyPress;
    std::function<void(float x, float y)> mouseMove;  // user-scale units
    std::function<void()> click;
    std::function<void()> doubleClick;
  };

  DisplayArea(QWidget* parent, Handlers handlers);

  void setPicture(std::shared_ptr<const QtPicture> picture);
  const QtPicture* picture() const { return picture_.get(); }
  // The period that paints keep to, from the screen the area is on.
  PaintPacer::Duration paintPeriod() const { return pacer_.period(); }

  QPaintEngine* paintEngine() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void paintDue();
  void repaintLatest();

  Handlers handlers_;
  std::shared_ptr<const QtPicture> picture_;
  PaintPacer pacer_;
  QTimer dueTimer_;
  std::unique_ptr<X11PicturePainter> x11_;  // null: paints through the toolkit
};

}  // namespace torvelin
