// References between the bare window and the program, for the start-up: the
// bare Qt window of the same size, which before it shows either
//   decode  decodes the program's 25 pictures the way the program does, on
//           the same workers started at the top of main(), and holds them;
//   fill    only writes as many bytes of memory, on as many threads, started
//           at the same moment.
// The first is the least any program that holds its pictures decoded when
// its window maps can do with this decoder; the second, the cost of the
// memory alone. Ends with status 0 when a window manager closes it.
//
//   torvelin_bench_holding_window decode|fill

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "platform/frame_set.h"
#include "window/layout/window_description.h"

namespace {

constexpr std::size_t kPixelBytes = 24 * 1000 * 550 * 4 + 223 * 63 * 4;
constexpr std::size_t kHugePageBytes = 2 * 1024 * 1024;

// Writes kPixelBytes of fresh memory, asked for on huge pages as the
// program's arena is, on holderDecodeWorkers() threads.
class MemoryFill {
 public:
  MemoryFill() {
    const std::size_t size = (kPixelBytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    // Aligned to a huge page, as the program's arena is; the slack stays mapped.
    void* block = mmap(nullptr, size + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    data_ = reinterpret_cast<unsigned char*>((start + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes);
    madvise(data_, size, MADV_HUGEPAGE);
    const std::size_t workers = torvelin::holderDecodeWorkers();
    const std::size_t share = (kPixelBytes + workers - 1) / workers;
    for (std::size_t w = 0; w < workers; ++w) {
      const std::size_t begin = std::min(kPixelBytes, w * share);
      const std::size_t end = std::min(kPixelBytes, begin + share);
      workers_.emplace_back([this, begin, end] { std::memset(data_ + begin, 0x5a, end - begin); });
    }
  }
  void join() {
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }
  bool ok() const { return data_ != nullptr; }

 private:
  unsigned char* data_ = nullptr;  // held to the end, as the pictures are
  std::vector<std::thread> workers_;
};

}  // namespace

int main(int argc, char* argv[]) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode != "decode" && mode != "fill") {
    std::fprintf(stderr, "usage: torvelin_bench_holding_window decode|fill\n");
    return 2;
  }
  std::optional<torvelin::FrameSetDecoding> decoding;
  std::optional<MemoryFill> fill;
  if (mode == "decode") decoding.emplace();
  else fill.emplace();

  int toolkitArgc = 1;
  QApplication app(toolkitArgc, argv);
  QWidget window;
  window.setFixedSize(torvelin::layout::pixels(torvelin::layout::kClientWidth),
                      torvelin::layout::pixels(torvelin::layout::kClientHeight));
  std::vector<QImage> pictures;
  if (decoding) {
    pictures = decoding->join();
  } else {
    fill->join();
    if (!fill->ok()) return 1;
  }
  window.show();
  return QApplication::exec();
}
