#include "frame_set.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <thread>

#include <QImageReader>
#include <QtGlobal>
#include <QString>

#include "window/layout/window_description.h"
#include "window/runtime_error.h"

// The embedded pictures live in an object file of their own; naming its
// initialiser here keeps the linker from dropping it out of the library.
static void initEmbeddedResources() { Q_INIT_RESOURCE(frameset); }

namespace torvelin {

namespace {

QImage decode(std::string_view resource) {
  QImageReader reader(QString::fromUtf8(resource.data(), static_cast<qsizetype>(resource.size())));
  QImage image = reader.read();
  if (image.isNull()) {
    throw RuntimeError(RuntimeError::Kind::PlatformCallFailed,
                       "cannot decode " + std::string(resource) + ": " +
                           reader.errorString().toStdString());
  }
  // One pixel format for everything shown, so drawing needs no conversion.
  if (image.format() != QImage::Format_RGB32) image.convertTo(QImage::Format_RGB32);
  return image;
}

}  // namespace

std::vector<QImage> decodeHolderPictures() {
  initEmbeddedResources();
  constexpr std::size_t count = layout::kHolderPictures.size();
  std::vector<QImage> images(count);
  const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);

  // Worker w decodes pictures w, w + workers, ...; the first failure is kept.
  std::vector<std::exception_ptr> failures(workers);
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      try {
        for (std::size_t i = w; i < count; i += workers) images[i] = decode(layout::kHolderPictures[i]);
      } catch (...) {
        failures[w] = std::current_exception();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  return images;
}

}  // namespace torvelin
