#pragma once

#include <QImage>

#include "window/picture.h"

namespace torvelin {

// A picture decoded once when the window is built; everything that shows it
// shares this one object.
class QtPicture final : public Picture {
 public:
  explicit QtPicture(QImage image) : image_(std::move(image)) {}
  const QImage& image() const { return image_; }

 private:
  QImage image_;
};

}  // namespace torvelin
