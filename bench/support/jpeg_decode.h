#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace torvelin::bench {

using Bytes = std::vector<unsigned char>;

// The 24 frame files frame01.jpg .. frame24.jpg of `framesDir`, read whole.
std::vector<Bytes> readFrameFiles(const std::string& framesDir);

struct DecodedSize {
  int width = 0;
  int height = 0;
};

// Decodes one JPEG held in memory with libjpeg-turbo into 4-byte BGRX pixels
// (the byte layout of the program's 32-bit pictures), reusing `pixels`.
// Throws std::runtime_error on a corrupt file.
DecodedSize decodeJpeg(const Bytes& file, Bytes& pixels);

// Decodes all `files` once, spread over `workers` threads the way the program
// splits its pictures (worker w takes w, w + workers, ...). Returns seconds.
double decodeAll(const std::vector<Bytes>& files, std::size_t workers);

}  // namespace torvelin::bench
