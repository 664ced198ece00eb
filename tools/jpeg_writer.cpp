/*
 * Encodes an RGB image into a baseline JPEG held in memory, through libjpeg. encode_jpeg checks
 * the image and creates a Compressor, which owns the compress object and the output buffer and
 * turns library errors into exceptions. It then sets every output parameter explicitly, including
 * all-ones quantisation tables and the Annex K Huffman tables that set_huffman loads into the
 * compress object. Finally it feeds the rows one by one and copies the finished buffer into a
 * vector. The four annex_k_* accessors each build their table once and return a reference to it.
 */
#include "jpeg_writer.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace torvelin::gen {
namespace {

// Installed as libjpeg's error_exit, so a fatal library error is thrown as std::runtime_error
// carrying the library's formatted message instead of ending the process; Compressor's destructor
// then releases the compress object and buffer.
[[noreturn]] void throw_on_error(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, message);
  throw std::runtime_error(std::string("JPEG encoder: ") + message);
}

// Reuses a table already in the slot, else allocates one from the compress object's pool. libjpeg
// leaves bits[0] unused, so counts[i] (codes of length i + 1) goes to bits[i + 1]. Clearing
// sent_table makes the library write this table into the file. The values must fit in huffval's
// 256 entries.
void set_huffman(j_compress_ptr cinfo, JHUFF_TBL** slot, const HuffmanSpec& spec) {
  if (*slot == nullptr) *slot = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
  JHUFF_TBL* t = *slot;
  std::memset(t->bits, 0, sizeof t->bits);
  std::memset(t->huffval, 0, sizeof t->huffval);
  for (int i = 0; i < 16; ++i) t->bits[i + 1] = spec.counts[i];
  for (std::size_t i = 0; i < spec.values.size(); ++i) t->huffval[i] = spec.values[i];
  t->sent_table = FALSE;
}

// Owns the libjpeg state for one encode. The error manager is attached before jpeg_create_compress
// because creation can already report errors. Copying is deleted because cinfo.err points at this
// object's own err member.
struct Compressor {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  Compressor() {
    cinfo.err = jpeg_std_error(&err);
    err.error_exit = throw_on_error;
    jpeg_create_compress(&cinfo);
  }
  ~Compressor() {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
};

}  // namespace

// Each accessor initialises its static spec on first call and returns a reference that stays valid
// for the program's life.
const HuffmanSpec& annex_k_dc_luminance() {
  static const HuffmanSpec spec{{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                                {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
  return spec;
}

const HuffmanSpec& annex_k_dc_chrominance() {
  static const HuffmanSpec spec{{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                                {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
  return spec;
}

const HuffmanSpec& annex_k_ac_luminance() {
  static const HuffmanSpec spec{
      {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
      {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
       0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
       0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
       0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
       0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
       0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
       0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
       0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
       0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
       0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
       0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
  return spec;
}

const HuffmanSpec& annex_k_ac_chrominance() {
  static const HuffmanSpec spec{
      {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
      {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61,
       0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33,
       0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18,
       0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44,
       0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63,
       0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
       0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,
       0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4,
       0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
       0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7,
       0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
  return spec;
}

std::vector<std::uint8_t> encode_jpeg(const RgbImage& image) {
  // Rejects a non-positive size or a pixel buffer that is not width * height * 3 bytes; a 4 x 2
  // image needs exactly 24 bytes.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3)
    throw std::invalid_argument("encode_jpeg: bad image");
  Compressor c;
  jpeg_compress_struct& ci = c.cinfo;
  // Must precede jpeg_start_compress; libjpeg allocates and grows c.buffer and records the byte
  // count in c.size.
  jpeg_mem_dest(&ci, &c.buffer, &c.size);

  ci.image_width = static_cast<JDIMENSION>(image.width);
  ci.image_height = static_cast<JDIMENSION>(image.height);
  ci.input_components = 3;
  ci.in_color_space = JCS_RGB;
  // in_color_space must already be set, because the defaults chosen depend on it; every assignment
  // below overrides a default.
  jpeg_set_defaults(&ci);

  // Every setting that reaches the file is spelled out here rather than
  // trusted to the library's defaults.
  jpeg_set_colorspace(&ci, JCS_YCbCr);
  ci.write_JFIF_header = TRUE;
  ci.JFIF_major_version = 1;
  ci.JFIF_minor_version = 1;
  ci.density_unit = 1;  // dots per inch
  ci.X_density = 100;
  ci.Y_density = 100;
  ci.write_Adobe_marker = FALSE;

  unsigned int ones[DCTSIZE2];
  for (unsigned int& q : ones) q = 1;
  // With scale 100, each entry becomes 1 * 100 / 100 = 1, so quantisation divides every DCT
  // coefficient by 1.
  jpeg_add_quant_table(&ci, 0, ones, 100, TRUE);  // scale 100%: entries stay 1
  jpeg_add_quant_table(&ci, 1, ones, 100, TRUE);

  // Slot 0 holds the luminance tables and slot 1 the chrominance tables, matching the table
  // numbers given to the components below.
  set_huffman(&ci, &ci.dc_huff_tbl_ptrs[0], annex_k_dc_luminance());
  set_huffman(&ci, &ci.ac_huff_tbl_ptrs[0], annex_k_ac_luminance());
  set_huffman(&ci, &ci.dc_huff_tbl_ptrs[1], annex_k_dc_chrominance());
  set_huffman(&ci, &ci.ac_huff_tbl_ptrs[1], annex_k_ac_chrominance());

  // After jpeg_set_colorspace, component 0 is Y and components 1 and 2 are Cb and Cr. A 2 x 2
  // factor for Y against 1 x 1 makes each MCU cover 16 x 16 pixels: four Y blocks and one block
  // each of Cb and Cr.
  for (int i = 0; i < 3; ++i) {
    jpeg_component_info& comp = ci.comp_info[i];
    comp.h_samp_factor = i == 0 ? 2 : 1;
    comp.v_samp_factor = i == 0 ? 2 : 1;
    comp.quant_tbl_no = i == 0 ? 0 : 1;
    comp.dc_tbl_no = i == 0 ? 0 : 1;
    comp.ac_tbl_no = i == 0 ? 0 : 1;
  }
  // FALSE keeps the fixed Huffman tables set above instead of tables computed from this image.
  ci.optimize_coding = FALSE;
  ci.arith_code = FALSE;
  ci.dct_method = JDCT_ISLOW;
  ci.restart_interval = 0;
  ci.restart_in_rows = 0;
  ci.smoothing_factor = 0;
  ci.CCIR601_sampling = FALSE;
  ci.scan_info = nullptr;  // one interleaved sequential scan
  ci.num_scans = 0;

  // TRUE writes a complete datastream with all the tables in it.
  jpeg_start_compress(&ci, TRUE);
  const auto stride = static_cast<std::size_t>(image.width) * 3;
  // Each jpeg_write_scanlines call consumes one row and advances next_scanline.
  while (ci.next_scanline < ci.image_height) {
    // libjpeg's API takes a non-const row pointer but does not write through it.
    auto* row = const_cast<JSAMPLE*>(image.pixels.data() + ci.next_scanline * stride);
    jpeg_write_scanlines(&ci, &row, 1);
  }
  jpeg_finish_compress(&ci);
  // The bytes are copied out here because Compressor's destructor frees c.buffer when this
  // function returns.
  return {c.buffer, c.buffer + c.size};
}

}  // namespace torvelin::gen
