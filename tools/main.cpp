// torvelin_assetgen: writes the program's pictures under an output root.
//
//   torvelin_assetgen <root> [--threads N] [--font FILE]
//
// Writes <root>/frames/frame01.jpg .. frame24.jpg, <root>/frames/wordmark.bmp
// and <root>/icon/torvelin2.ico.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "assets.h"

namespace {

int usage() {
  std::cerr << "usage: torvelin_assetgen <output-root> [--threads N] [--font FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  torvelin::gen::GenerateOptions options;
  // hardware_concurrency returns 0 when the count is unknown, so the max guarantees at least one
  // thread by default.
  options.threads = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  std::string root;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--threads" && i + 1 < argc) {
      // atoi yields 0 for non-numeric text, so "--threads abc" fails the check below just as zero
      // or a negative count does. A "--threads" with no value after it fails the next branches and
      // ends in usage.
      options.threads = std::atoi(argv[++i]);
      if (options.threads < 1) return usage();
    } else if (arg == "--font" && i + 1 < argc) {
      options.font_path = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && root.empty()) {
      root = arg;
    } else {
      return usage();
    }
  }
  if (root.empty()) return usage();
  try {
    const auto files = torvelin::gen::generate_assets(options);
    for (const auto& f : files) {
      // Each generated path is relative and placed under the root; missing directories are created
      // first.
      const std::filesystem::path path = std::filesystem::path(root) / f.path;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
      // Open and write failures are both caught here and reported below with exit status 1, while
      // usage errors return 2.
      if (!out) throw std::runtime_error("cannot write " + path.string());
    }
  } catch (const std::exception& e) {
    std::cerr << "torvelin_assetgen: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
