// Baseline JPEG encoder for the frames (libjpeg-turbo, into memory).
#pragma once

#include <cstdint>
#include <vector>

#include "render.h"

namespace torvelin::gen {

// Baseline sequential JPEG with a JFIF 1.01 header (100 x 100 dots per inch,
// no thumbnail) and no other header segment; YCbCr with luminance sampled
// 2 x 2 and both colour components 1 x 1; both quantisation tables all ones;
// the typical Huffman tables of the JPEG standard's Annex K; one interleaved
// scan; no restart interval; integer DCT.
std::vector<std::uint8_t> encode_jpeg(const RgbImage& image);

// The Annex K typical Huffman tables: 16 code-length counts, then the values.
struct HuffmanSpec {
  std::uint8_t counts[16];
  std::vector<std::uint8_t> values;
};
const HuffmanSpec& annex_k_dc_luminance();
const HuffmanSpec& annex_k_dc_chrominance();
const HuffmanSpec& annex_k_ac_luminance();
const HuffmanSpec& annex_k_ac_chrominance();

}  // namespace torvelin::gen
