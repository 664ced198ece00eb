#pragma once

#include "window/layout/window_description.h"

namespace torvelin {

// Pointer positions in the display area's user scale: a pixel column c of an
// inner area `innerWidth` pixels wide lies at c × scale width / innerWidth
// units, rounded once to single precision. Columns and rows outside the inner
// area (a captured pointer) follow the same formula.
inline float userScaleX(int column, int innerWidth) {
  return static_cast<float>(static_cast<double>(column) *
                            static_cast<double>(layout::kScaleWidth) / innerWidth);
}

inline float userScaleY(int row, int innerHeight) {
  return static_cast<float>(static_cast<double>(row) *
                            static_cast<double>(layout::kScaleHeight) / innerHeight);
}

}  // namespace torvelin
