// Runs the generator into a temporary folder and compares every file with
// the committed assets, byte for byte, in both directions.
#include <cstdlib>
#include <stdlib.h>  // mkdtemp
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::vector<char> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files in the generator's two output folders, relative to `root`. Other
// files beside them in assets/ are not the generator's business.
std::set<std::string> files_under(const fs::path& root) {
  std::set<std::string> out;
  for (const char* folder : {"frames", "icon"}) {
    if (!fs::exists(root / folder)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / folder))
      if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).generic_string());
  }
  return out;
}

TEST(Assets, RegenerateByteForByteIdentical) {
  const fs::path committed = TORVELIN_COMMITTED_ASSETS;
  std::string pattern = (fs::temp_directory_path() / "torvelin_assets_XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path out = pattern;
  const std::string cmd = std::string("\"") + TORVELIN_ASSETGEN + "\" \"" + out.string() + "\"";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  const std::set<std::string> made = files_under(out);
  const std::set<std::string> kept = files_under(committed);
  EXPECT_EQ(made.size(), 26U);
  // Committed files the generator no longer makes, and the reverse.
  for (const auto& f : kept) EXPECT_TRUE(made.count(f)) << "committed but not generated: " << f;
  for (const auto& f : made) {
    ASSERT_TRUE(kept.count(f)) << "generated but not committed: " << f;
    EXPECT_TRUE(read_file(out / f) == read_file(committed / f)) << "differs from the committed file: " << f;
  }
  fs::remove_all(out);
}

}  // namespace
