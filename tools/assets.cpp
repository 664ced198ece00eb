#include "assets.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>

#include "icon.h"
#include "jpeg_writer.h"
#include "kinematics.h"
#include "model.h"
#include "wordmark.h"

namespace torvelin::gen {
namespace {

// The mechanism must stay clear of the image edges, and of whole JPEG blocks
// next to them, so that the border decodes to exact white: 16-pixel colour
// blocks on the left and top, 8-pixel blocks on the right and bottom.
constexpr PixelBox kMechanismBox{16, 16, 991, 543};

}  // namespace

RgbImage render_frame(int frame) {
  const mech::Geometry g;
  const RenderSettings rs;
  // Built once, by whichever worker comes first (thread-safe static).
  static const Camera camera = fitted_camera(g, rs, kMechanismBox);
  return render(build_mechanism(g, mech::frame_pose(g, frame)), mechanism_materials(), camera, rs);
}

std::vector<GeneratedFile> generate_assets(const GenerateOptions& options) {
  std::vector<GeneratedFile> files(mech::kFrameCount);
  for (int f = 1; f <= mech::kFrameCount; ++f) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/frame%02d.jpg", f);
    files[static_cast<std::size_t>(f - 1)].path = name;
  }

  // Fixed split: worker w renders frames w+1, w+1+n, w+1+2n, ...
  const int n = std::clamp(options.threads, 1, mech::kFrameCount);
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(n));
  auto work = [&](int w) {
    try {
      for (int f = w + 1; f <= mech::kFrameCount; f += n)
        files[static_cast<std::size_t>(f - 1)].bytes = encode_jpeg(render_frame(f));
    } catch (...) {
      errors[static_cast<std::size_t>(w)] = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  for (int w = 1; w < n; ++w) workers.emplace_back(work, w);
  work(0);
  for (auto& t : workers) t.join();
  for (const auto& e : errors)
    if (e) std::rethrow_exception(e);

  files.push_back({"frames/wordmark.bmp", encode_bmp4(make_wordmark(options.font_path, kWordmarkText))});
  files.push_back({"icon/torvelin2.ico", make_icon_file()});
  return files;
}

}  // namespace torvelin::gen
