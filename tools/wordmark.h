// The word mark: the program's name set in bold italic serif, fitted to an
// exact pixel box and reduced to four palette colours.
#pragma once

#include <string>

#include "bmp_writer.h"

namespace torvelin::gen {

inline constexpr int kWordmarkWidth = 223;
inline constexpr int kWordmarkHeight = 63;
// Inclusive pixel box the letters must fill exactly, from the top-left.
inline constexpr int kWordmarkLeft = 5;
inline constexpr int kWordmarkRight = 214;
inline constexpr int kWordmarkTop = 6;
inline constexpr int kWordmarkBottom = 55;

// Renders `word` with the font at `font_path`. Anti-aliasing coverage is
// quantised to white, silver, grey and black.
IndexedImage make_wordmark(const std::string& font_path, const std::string& word);

}  // namespace torvelin::gen
