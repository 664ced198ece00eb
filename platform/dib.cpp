/*
 * Reads a palette bitmap from raw bytes: little-endian numbers, the information header's fields,
 * the palette and the packed pixel rows. The caller reads the palette with readPalette, then
 * readPaletteRows turns each pixel's index into a 0xffRRGGBB colour. None of these functions
 * checks that the bytes are there.
 */
#include "dib.h"

namespace torvelin::dib {

std::uint32_t readLittleEndian(std::span<const unsigned char> bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  // Runs from the last byte down, so the first byte lands lowest: 0x34 0x12 gives 0x1234.
  for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes[at + i];
  return value;
}

// Width 5 at 4 bits is 20 bits, rounded up to 32 bits, so 4 bytes.
std::size_t rowBytes(std::size_t width, std::size_t bitsPerPixel) { return (width * bitsPerPixel + 31) / 32 * 4; }

void readPalette(std::span<const unsigned char> bytes, std::size_t at, std::size_t colours, std::uint32_t* palette) {
  for (std::size_t c = 0; c < colours; ++c) {
    const std::size_t entry = at + c * kPaletteEntryBytes;
    palette[c] = 0xff000000u | std::uint32_t{bytes[entry + 2]} << 16 | std::uint32_t{bytes[entry + 1]} << 8 |
                 std::uint32_t{bytes[entry]};
  }
}

std::string readPaletteRows(const PaletteRows& rows, const std::uint32_t* palette, std::size_t colours,
                            std::uint32_t* out, std::size_t outStride) {
  const std::size_t stride = rowBytes(rows.width, rows.bitsPerPixel);
  const std::size_t perByte = 8 / rows.bitsPerPixel;
  const unsigned mask = (1u << rows.bitsPerPixel) - 1;
  for (std::size_t y = 0; y < rows.height; ++y) {
    // For bottom-up rows, output row 0 comes from the last stored row.
    const std::size_t stored = rows.bottomUp ? rows.height - 1 - y : y;
    const unsigned char* from = rows.first + stored * stride;
    std::uint32_t* to = out + y * outStride;
    for (std::size_t x = 0; x < rows.width; ++x) {
      // At 4 bits, an even x shifts by 4 to take the high nibble and an odd x shifts by 0.
      const std::size_t shift = 8 - rows.bitsPerPixel * (x % perByte + 1);
      const unsigned index = unsigned{from[x / perByte]} >> shift & mask;
      if (index >= colours) return "a pixel names colour " + std::to_string(index) + " beyond the palette";
      to[x] = palette[index];
    }
  }
  return {};
}

InfoHeader readInfoHeader(std::span<const unsigned char> bytes, std::size_t at) {
  // The bytes at 12–13 and 20–31 are not read.
  return {.size = readLittleEndian(bytes, at, 4),
          .width = static_cast<std::int32_t>(readLittleEndian(bytes, at + 4, 4)),
          .height = static_cast<std::int32_t>(readLittleEndian(bytes, at + 8, 4)),
          .bitsPerPixel = readLittleEndian(bytes, at + 14, 2),
          .compression = readLittleEndian(bytes, at + 16, 4),
          .coloursUsed = readLittleEndian(bytes, at + 32, 4)};
}

}  // namespace torvelin::dib
