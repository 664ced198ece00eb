// The program icon: a small window drawn at a slant.
#pragma once

#include <cstdint>
#include <vector>

#include "bmp_writer.h"

namespace torvelin::gen {

// A white window with a cyan title bar, black outline and grey shadow, tilted;
// transparent around it. With 1 bit per pixel the title bar and shadow are
// black. `size` is the edge length in pixels (32 or 16); the 16-pixel image
// is drawn by hand, any other size is scaled from the 32-pixel design.
IconImage draw_icon(int size, int bits_per_pixel);

// The three images of the program's .ico: 32 x 32 in 2 colours, 32 x 32 and
// 16 x 16 in 16 colours.
std::vector<std::uint8_t> make_icon_file();

}  // namespace torvelin::gen
