/*
 * Reads the 24 numbered frame files into memory and decodes JPEGs with libjpeg into
 * 4-byte-per-pixel buffers, either one at a time or spread over threads. decodeJpeg sends
 * libjpeg's fatal errors through ErrorManager and onFatal, which jump back into decodeJpeg so it
 * can destroy the decompressor and throw. decodeAll calls decodeJpeg from each worker and rethrows
 * a worker's failure only after every thread has joined.
 */
#include "bench/support/jpeg_decode.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <exception>
#include <stdexcept>
#include <thread>

#include "bench/support/measure.h"

namespace torvelin::bench {

namespace {

// The library gets a pointer to base, the first member, so onFatal can cast that pointer back to
// the whole struct and reach resume.
struct ErrorManager {
  jpeg_error_mgr base{};
  std::jmp_buf resume{};
};

// The library's default reaction to a fatal error is exit(); jump back instead.
[[noreturn]] void onFatal(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(manager->resume, 1);
}

}  // namespace

std::vector<Bytes> readFrameFiles(const std::string& framesDir) {
  std::vector<Bytes> files;
  for (int i = 1; i <= 24; ++i) {
    // Numbers below 10 get a leading zero: 7 gives frame07.jpg, 12 gives frame12.jpg.
    const std::string name = framesDir + (i < 10 ? "/frame0" : "/frame") + std::to_string(i) + ".jpg";
    const std::string content = readWholeFile(name);
    // An empty file is rejected just like one that cannot be opened, because readWholeFile returns
    // empty for both.
    if (content.empty()) throw std::runtime_error("cannot read " + name);
    files.emplace_back(content.begin(), content.end());
  }
  return files;
}

DecodedSize decodeJpeg(const Bytes& file, Bytes& pixels) {
  jpeg_decompress_struct info{};
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onFatal;
  // Nothing with a destructor lives between here and the jump target.
  if (setjmp(errors.resume) != 0) {
    jpeg_destroy_decompress(&info);
    throw std::runtime_error("corrupt JPEG");
  }
  jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&info);
  // JCS_EXT_BGRX writes 4 bytes per pixel, so a 640 by 480 frame gives a 2560-byte stride and
  // 1,228,800 bytes in all.
  const std::size_t stride = static_cast<std::size_t>(info.output_width) * 4;
  pixels.resize(stride * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  const DecodedSize size{static_cast<int>(info.output_width), static_cast<int>(info.output_height)};
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return size;
}

double decodeAll(const std::vector<Bytes>& files, std::size_t workers) {
  // Each picture gets its own output, as in the program: all stay resident.
  std::vector<Bytes> outputs(files.size());
  std::vector<std::exception_ptr> failures(workers);
  const double start = monotonicSeconds();
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      try {
        // Worker w takes every workers-th file starting at w: with 24 files and 5 workers, worker
        // 0 decodes 0, 5, 10, 15 and 20. Each output index is written by one thread only, and a
        // worker stops at its first exception.
        for (std::size_t i = w; i < files.size(); i += workers) decodeJpeg(files[i], outputs[i]);
      } catch (...) {
        failures[w] = std::current_exception();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const double elapsed = monotonicSeconds() - start;
  // Failures are rethrown in worker order, after the elapsed time has already been taken.
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  return elapsed;
}

}  // namespace torvelin::bench
