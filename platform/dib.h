// The pixels of a device-independent bitmap with a palette, as BMP files
// and icon files store them: shared by the word mark's decoder and the
// window icon's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace torvelin::dib {

// An unsigned little-endian number of `size` bytes at `at`; the caller has
// checked that the bytes are there.
std::uint32_t readLittleEndian(std::span<const unsigned char> bytes, std::size_t at, std::size_t size);

inline constexpr std::size_t kInfoHeaderBytes = 40;   // the smallest information header
inline constexpr std::size_t kPaletteEntryBytes = 4;  // blue, green, red, unused

// The fields of an information header that a palette bitmap is read by.
struct InfoHeader {
  std::size_t size = 0;  // bytes; the palette follows the header
  std::int32_t width = 0;   // px
  std::int32_t height = 0;  // px; negative for rows stored top-down
  std::uint32_t bitsPerPixel = 0;
  std::uint32_t compression = 0;
  std::uint32_t coloursUsed = 0;  // 0: as many as the bits can name
};

// The information header at `at`; the caller has checked that its
// kInfoHeaderBytes are there.
InfoHeader readInfoHeader(std::span<const unsigned char> bytes, std::size_t at);

// Bytes per stored row of `width` pixels at `bitsPerPixel`, padded to 4 bytes.
std::size_t rowBytes(std::size_t width, std::size_t bitsPerPixel);

// `colours` palette entries (blue, green, red, unused) at `at` as opaque
// 0xffRRGGBB; the caller has checked that they are there.
void readPalette(std::span<const unsigned char> bytes, std::size_t at, std::size_t colours, std::uint32_t* palette);

// Where the palette rows are and how to read them.
struct PaletteRows {
  const unsigned char* first = nullptr;  // the first stored row
  std::size_t width = 0;                 // px
  std::size_t height = 0;                // px
  std::size_t bitsPerPixel = 4;          // 1, 4 or 8; the leftmost pixel sits in the high bits
  bool bottomUp = true;                  // the first stored row is the bottom one
};

// Looks every pixel up in `palette` (`colours` entries) and writes it to
// `out`, top row first, `outStride` pixels from one row to the next. Empty on
// success, else why not: a pixel names a colour beyond the palette.
std::string readPaletteRows(const PaletteRows& rows, const std::uint32_t* palette, std::size_t colours,
                            std::uint32_t* out, std::size_t outStride);

}  // namespace torvelin::dib
