#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>

namespace torvelin {

// One picture to decode: its encoded file and the size its holder has.
struct PictureSource {
  std::string name;                      // for messages: where the picture comes from
  std::span<const unsigned char> bytes;  // a JPEG or an uncompressed 4-bit BMP, read in place
  int width = 0;                         // px; a picture of another size fails to decode
  int height = 0;                        // px
};

// Decodes the pictures the image holders carry, started as early as
// possible and handed over when the window is built.
//
// The constructor starts the worker threads and returns at once; the workers
// make no toolkit call, so they can run while the toolkit starts up on the
// calling thread. join() takes part in what is left, waits for the workers and
// returns the pictures. When a worker cannot be started the work is shared by
// fewer threads, down to the thread that calls join() alone.
//
// Every picture is decoded straight to QImage::Format_RGB32 into one block of
// memory for them all. Each QImage returned wraps its slice of that block,
// read-only and without a copy, and holds a share of the block: it is released
// once the last image made from it has gone.
class FrameSetDecoding {
 public:
  // The holders' embedded pictures, in holder order, on holderDecodeWorkers()
  // threads. Looks them up through the toolkit's resource table, which needs
  // no application object.
  FrameSetDecoding();
  // `sources` on up to `workers` threads besides the one that calls join().
  FrameSetDecoding(std::vector<PictureSource> sources, std::size_t workers);
  // Without a join(): the workers stop after the picture they are on, and are
  // waited for.
  ~FrameSetDecoding();
  FrameSetDecoding(const FrameSetDecoding&) = delete;
  FrameSetDecoding& operator=(const FrameSetDecoding&) = delete;

  // How many worker threads did start.
  std::size_t workersStarted() const;

  // The pictures in the order of the sources, each decoded once. Raises
  // RuntimeError (PlatformCallFailed) naming the first picture that fails to
  // decode, or when there is no memory for them. Call once.
  std::vector<QImage> join();

 private:
  struct Shared;

  void start(std::size_t workers);

  std::vector<QByteArray> embedded_;  // keeps the looked-up bytes of the embedded pictures valid
  std::unique_ptr<Shared> shared_;
};

// How many worker threads the decoding of the holders' pictures starts on
// this machine, besides the thread that joins it.
std::size_t holderDecodeWorkers();

// Decodes the holders' embedded pictures on the calling thread and a few
// workers, and returns them.
std::vector<QImage> decodeHolderPictures();

}  // namespace torvelin
