#pragma once

#include <memory>

namespace torvelin {

// A decoded picture. The window only passes pictures around; what a picture
// holds and how it is drawn belongs to the platform.
class Picture {
 public:
  virtual ~Picture() = default;

 protected:
  Picture() = default;
  Picture(const Picture&) = default;
  Picture& operator=(const Picture&) = default;
};

// A shared, counted handle to a decoded picture; empty means "no picture".
using PictureRef = std::shared_ptr<const Picture>;

}  // namespace torvelin
