// Everything the generator produces, as bytes in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render.h"

namespace torvelin::gen {

inline constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf";
inline constexpr const char* kWordmarkText = "torvelin";

struct GeneratedFile {
  std::string path;  // relative to the output root, '/'-separated
  std::vector<std::uint8_t> bytes;
};

struct GenerateOptions {
  std::string font_path = kDefaultFont;
  // Worker threads for the frames. Each frame is rendered whole by one
  // worker, so the output does not depend on this number.
  int threads = 2;
};

// Frame `frame` (1..24) as pixels.
RgbImage render_frame(int frame);

// frames/frame01.jpg .. frames/frame24.jpg, frames/wordmark.bmp and
// icon/torvelin2.ico, in that order.
std::vector<GeneratedFile> generate_assets(const GenerateOptions& options);

}  // namespace torvelin::gen
