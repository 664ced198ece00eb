#include "frame_set.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>

#include <jpeglib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <exception>
#include <thread>

#include <QResource>
#include <QString>

#include "platform/dib.h"
#include "platform/embedded_files.h"
#include "window/layout/window_description.h"
#include "window/runtime_error.h"

namespace torvelin {

namespace {

// A cap for machines with many cores: 24 frames leave few to each thread.
constexpr std::size_t kMaxWorkers = 8;
constexpr std::size_t kBytesPerPixel = 4;              // QImage::Format_RGB32
constexpr std::size_t kSliceAlignment = 64;            // bytes, a cache line
constexpr std::size_t kHugePageBytes = 2 * 1024 * 1024;

// Format_RGB32 is 0xffRRGGBB in the machine's byte order: B, G, R, 0xff in
// memory on a little-endian machine. The library fills the X byte with 0xff.
constexpr J_COLOR_SPACE kRgb32ColourSpace =
    std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

std::size_t alignUp(std::size_t value, std::size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

std::size_t pictureBytes(const PictureSource& source) {
  return static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height) *
         kBytesPerPixel;
}

// The one block of memory that all pictures are decoded into. The QImages
// made from it share it, each through a reference of its own, so it goes
// once the last of them has gone.
class Arena {
 public:
  // nullptr, with `error` set, when there is no memory for it.
  static std::shared_ptr<Arena> reserve(std::size_t bytes, std::string& error) {
    // Aligned to a huge page so that the whole block can be backed by huge
    // pages: each first touch of a small page costs a fault, and 50 MB of
    // pixels take some 13,000 of them.
    const std::size_t size = alignUp(std::max<std::size_t>(bytes, 1), kHugePageBytes);
    void* reserved = mmap(nullptr, size + kHugePageBytes, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED) {
      error = "cannot decode the pictures: no memory for their " + std::to_string(bytes) +
              " bytes of pixels: " + std::strerror(errno);
      return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(reserved);
    const std::uintptr_t aligned = alignUp(start, kHugePageBytes);
    if (aligned > start) munmap(reserved, aligned - start);
    if (const std::size_t tail = start + kHugePageBytes - aligned; tail > 0) {
      munmap(reinterpret_cast<void*>(aligned + size), tail);
    }
    auto* data = reinterpret_cast<unsigned char*>(aligned);
    // Only a hint: without it, or without huge pages, the block still works.
    // The part of a huge page past the last picture would be resident for
    // nothing, so the tail keeps small pages.
    if (const std::size_t whole = bytes / kHugePageBytes * kHugePageBytes; whole > 0) {
      madvise(data, whole, MADV_HUGEPAGE);
    }
    return std::shared_ptr<Arena>(new Arena(data, size));
  }

  ~Arena() { munmap(data_, size_); }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  unsigned char* data() const { return data_; }

 private:
  Arena(unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  unsigned char* data_;
  std::size_t size_;
};

// ---- JPEG, through libjpeg-turbo ----

struct JpegErrors {
  jpeg_error_mgr base{};
  std::jmp_buf resume{};
  char message[JMSG_LENGTH_MAX]{};
};

[[noreturn]] void onJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  errors->base.format_message(info, errors->message);
  std::longjmp(errors->resume, 1);
}

// The library only warns of corrupt data, a file cut short included, and
// makes up the missing pixels; a picture of ours decodes cleanly or fails.
void onJpegMessage(j_common_ptr info, int level) {
  if (level < 0) onJpegError(info);
}

// Decodes into `out`, rows of width × 4 bytes. On failure `errors.message`
// says why. The library's state lives in the caller's frame and nothing with
// a destructor lives in this one, so the jump back from a fatal error skips
// nothing.
bool decodeJpegInto(jpeg_decompress_struct& info, JpegErrors& errors, const PictureSource& source,
                    unsigned char* out) {
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onJpegError;
  errors.base.emit_message = onJpegMessage;
  if (setjmp(errors.resume) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
  jpeg_mem_src(&info, source.bytes.data(), static_cast<unsigned long>(source.bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (info.image_width != static_cast<JDIMENSION>(source.width) ||
      info.image_height != static_cast<JDIMENSION>(source.height)) {
    std::snprintf(errors.message, sizeof errors.message, "it is %u x %u pixels, its holder %d x %d",
                  info.image_width, info.image_height, source.width, source.height);
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = kRgb32ColourSpace;
  jpeg_start_decompress(&info);
  const std::size_t stride = static_cast<std::size_t>(source.width) * kBytesPerPixel;
  constexpr JDIMENSION kRowsPerCall = 16;
  JSAMPROW rows[kRowsPerCall];
  while (info.output_scanline < info.output_height) {
    const JDIMENSION count = std::min(kRowsPerCall, info.output_height - info.output_scanline);
    for (JDIMENSION r = 0; r < count; ++r) rows[r] = out + stride * (info.output_scanline + r);
    jpeg_read_scanlines(&info, rows, count);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

std::string decodeJpeg(const PictureSource& source, unsigned char* out) {
  jpeg_decompress_struct info{};
  JpegErrors errors;
  if (decodeJpegInto(info, errors, source, out)) return {};
  return errors.message;
}

// ---- BMP: the word mark, uncompressed with 4 bits a pixel ----

std::string decodeBmp(const PictureSource& source, unsigned char* out) {
  using dib::readLittleEndian;
  const std::span<const unsigned char> file = source.bytes;
  constexpr std::size_t kFileHeader = 14;  // bytes
  constexpr std::uint32_t kMaxColours = 16;
  if (file.size() < kFileHeader + dib::kInfoHeaderBytes) return "the file is cut short in its headers";
  const auto [infoSize, width, height, bitsPerPixel, compression, coloursUsed] =
      dib::readInfoHeader(file, kFileHeader);
  if (bitsPerPixel != 4 || compression != 0 || infoSize < dib::kInfoHeaderBytes || coloursUsed > kMaxColours) {
    return "only uncompressed BMP files with 4 bits a pixel are supported";
  }
  if (width != source.width || (height != source.height && height != -source.height)) {
    return "it is " + std::to_string(width) + " x " + std::to_string(height < 0 ? -height : height) +
           " pixels, its holder " + std::to_string(source.width) + " x " + std::to_string(source.height);
  }
  const std::uint32_t colours = coloursUsed == 0 ? kMaxColours : coloursUsed;
  const std::size_t paletteAt = kFileHeader + infoSize;
  const std::size_t pixelsAt = readLittleEndian(file, 10, 4);
  const auto rows = static_cast<std::size_t>(source.height);
  if (paletteAt + colours * dib::kPaletteEntryBytes > file.size() || pixelsAt > file.size() ||
      file.size() - pixelsAt < dib::rowBytes(static_cast<std::size_t>(width), bitsPerPixel) * rows) {
    return "the file is cut short";
  }
  std::uint32_t palette[kMaxColours];
  dib::readPalette(file, paletteAt, colours, palette);
  // Rows are stored bottom-up unless the height is negative.
  return dib::readPaletteRows({.first = file.data() + pixelsAt,
                               .width = static_cast<std::size_t>(width),
                               .height = rows,
                               .bitsPerPixel = bitsPerPixel,
                               .bottomUp = height > 0},
                              palette, colours, reinterpret_cast<std::uint32_t*>(out),
                              static_cast<std::size_t>(width));
}

// Empty on success, else why the picture could not be decoded.
std::string decodePicture(const PictureSource& source, unsigned char* out) {
  const std::span<const unsigned char> bytes = source.bytes;
  if (bytes.size() >= 2 && bytes[0] == 0xff && bytes[1] == 0xd8) return decodeJpeg(source, out);
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return decodeBmp(source, out);
  return bytes.empty() ? "there are no bytes" : "it is neither a JPEG nor a BMP file";
}

void releaseImageShare(void* share) { delete static_cast<std::shared_ptr<Arena>*>(share); }

// The holders' pictures, looked up where they are embedded; `keep` holds the
// bytes valid, and `inProgramFile` tells which are read in place.
std::vector<PictureSource> embeddedSources(std::vector<QByteArray>& keep, std::vector<bool>& inProgramFile) {
  std::vector<PictureSource> sources;
  sources.reserve(layout::kHolderPictures.size());
  for (std::size_t i = 0; i < layout::kHolderPictures.size(); ++i) {
    const std::string_view path = layout::kHolderPictures[i];
    // The frames are stored as they are, and this is then the embedded data
    // itself, with no copy; the word mark is stored compressed and comes
    // unpacked (7 KB).
    const QResource resource(embeddedPath(path));
    const QByteArray bytes = resource.uncompressedData();
    keep.push_back(bytes);
    inProgramFile.push_back(resource.compressionAlgorithm() == QResource::NoCompression);
    const bool wordMark = i == 0;
    sources.push_back(PictureSource{
        .name = std::string(path),
        .bytes = bytesOf(bytes),
        .width = layout::pixels(wordMark ? layout::kWordMarkWidth : layout::kFrameWidth),
        .height = layout::pixels(wordMark ? layout::kWordMarkHeight : layout::kFrameHeight)});
  }
  return sources;
}

// Once decoded, the encoded frames are never read again, yet the pages of the
// program file they were read from still count as resident. Only the whole
// pages inside each file's bytes go: nothing else lies on them, and a read
// would map them again from the program file.
void releaseEncodedBytes(const std::vector<PictureSource>& sources, const std::vector<bool>& inProgramFile) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  for (std::size_t i = 0; i < inProgramFile.size() && i < sources.size(); ++i) {
    if (!inProgramFile[i]) continue;
    const PictureSource& source = sources[i];
    const auto begin = alignUp(reinterpret_cast<std::uintptr_t>(source.bytes.data()), page);
    const auto end = reinterpret_cast<std::uintptr_t>(source.bytes.data() + source.bytes.size()) / page * page;
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
  }
}

}  // namespace

struct FrameSetDecoding::Shared {
  std::vector<PictureSource> sources;
  std::vector<std::size_t> offsets;  // bytes into the arena, one per source
  std::shared_ptr<Arena> arena;      // nullptr when it could not be had
  std::string arenaError;
  std::vector<std::string> failures;  // one per source; empty once decoded
  std::atomic<std::size_t> next{0};   // the next source to take
  std::atomic<bool> abandoned{false};
  std::vector<std::thread> workers;
  std::vector<bool> inProgramFile;  // per source: read in place from the program file
  bool joined = false;

  // Takes one source after another until none is left. Each source is
  // taken by one thread only, and writes only its own slice and failure.
  void work() {
    for (;;) {
      if (abandoned.load(std::memory_order_relaxed)) return;
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= sources.size()) return;
      try {
        failures[i] = decodePicture(sources[i], arena->data() + offsets[i]);
      } catch (const std::exception& error) {
        failures[i] = error.what();
      }
    }
  }
};

FrameSetDecoding::FrameSetDecoding() : shared_(std::make_unique<Shared>()) {
  shared_->sources = embeddedSources(embedded_, shared_->inProgramFile);
  start(holderDecodeWorkers());
}

FrameSetDecoding::FrameSetDecoding(std::vector<PictureSource> sources, std::size_t workers)
    : shared_(std::make_unique<Shared>()) {
  shared_->sources = std::move(sources);
  start(workers);
}

void FrameSetDecoding::start(std::size_t workers) {
  Shared& shared = *shared_;
  std::size_t bytes = 0;
  for (const PictureSource& source : shared.sources) {
    shared.offsets.push_back(bytes);
    bytes = alignUp(bytes + pictureBytes(source), kSliceAlignment);
  }
  shared.failures.resize(shared.sources.size());
  shared.arena = Arena::reserve(bytes, shared.arenaError);
  if (!shared.arena) return;
  for (std::size_t w = 0; w < workers; ++w) {
    try {
      shared.workers.emplace_back([&shared] { shared.work(); });
    } catch (const std::exception&) {
      // No thread to be had (a limit on processes or on address space): the
      // threads that did start, and the one that joins, share the work.
      break;
    }
  }
}

FrameSetDecoding::~FrameSetDecoding() {
  shared_->abandoned = true;
  for (std::thread& worker : shared_->workers) worker.join();
}

std::size_t FrameSetDecoding::workersStarted() const { return shared_->workers.size(); }

std::vector<QImage> FrameSetDecoding::join() {
  Shared& shared = *shared_;
  if (shared.joined) throw std::logic_error("the pictures were already handed over");
  shared.joined = true;
  if (shared.arena) shared.work();
  for (std::thread& worker : shared.workers) worker.join();
  shared.workers.clear();
  if (!shared.arena) throw RuntimeError(RuntimeError::Kind::PlatformCallFailed, shared.arenaError);
  for (std::size_t i = 0; i < shared.sources.size(); ++i) {
    if (!shared.failures[i].empty()) {
      throw RuntimeError(RuntimeError::Kind::PlatformCallFailed,
                         "cannot decode " + shared.sources[i].name + ": " + shared.failures[i]);
    }
  }
  releaseEncodedBytes(shared.sources, shared.inProgramFile);

  std::vector<QImage> images;
  images.reserve(shared.sources.size());
  for (std::size_t i = 0; i < shared.sources.size(); ++i) {
    const PictureSource& source = shared.sources[i];
    // Read-only: a change to one of these images would make it a copy of
    // its own rather than write into the arena.
    const unsigned char* pixels = shared.arena->data() + shared.offsets[i];
    images.emplace_back(pixels, source.width, source.height,
                        static_cast<qsizetype>(source.width) * static_cast<qsizetype>(kBytesPerPixel),
                        QImage::Format_RGB32, &releaseImageShare, new std::shared_ptr<Arena>(shared.arena));
  }
  // The encoded files are not read again.
  shared.sources.clear();
  embedded_.clear();
  return images;
}

std::size_t holderDecodeWorkers() {
  // The toolkit starts up on the calling thread meanwhile: one worker for
  // every other core. The joining thread takes part in what is left.
  const std::size_t cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, kMaxWorkers);
}

std::vector<QImage> decodeHolderPictures() { return FrameSetDecoding().join(); }

}  // namespace torvelin
