/*
 * Runs replace_file on a scratch tree with one folder that is written to and one that links point
 * at, and reads the results back from disk. The steps build on one another: create, overwrite,
 * refuse a linked folder, replace a linked file, then count what is left.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/plugins/fs/file_write.hpp"

namespace quelvo::plugins::fs {
namespace {

namespace stdfs = std::filesystem;

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_all(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReplaceFile, WritesThroughRealFoldersOnlyNeverThroughALinkPutInTheWay) {
  // The process id keeps test runs at the same time out of each other's folder.
  const auto root = stdfs::temp_directory_path() / ("quelvo-write-" + std::to_string(::getpid()));
  stdfs::remove_all(root);
  stdfs::create_directories(root / "stage");
  stdfs::create_directories(root / "elsewhere");

  // The explicit length 3 keeps the leading NUL, where a plain literal would give an empty string.
  ASSERT_TRUE(replace_file(root / "stage/new/deep/a.bin", std::string("\0\1x", 3)).ok());
  EXPECT_EQ(read_all(root / "stage/new/deep/a.bin"), std::string("\0\1x", 3));
  ASSERT_TRUE(replace_file(root / "stage/new/deep/a.bin", "second").ok());
  EXPECT_EQ(read_all(root / "stage/new/deep/a.bin"), "second");

  // The path was checked while "swapped" was a folder; it has since become a link elsewhere.
  stdfs::create_directory_symlink(root / "elsewhere", root / "stage/swapped");
  auto redirected = replace_file(root / "stage/swapped/planted.pdf", "x");
  EXPECT_FALSE(redirected.ok());
  EXPECT_FALSE(stdfs::exists(root / "elsewhere/planted.pdf"));
  // A link in the file's own place is replaced, not followed.
  std::ofstream(root / "elsewhere/target.txt") << "kept";
  stdfs::create_symlink(root / "elsewhere/target.txt", root / "stage/link.txt");
  ASSERT_TRUE(replace_file(root / "stage/link.txt", "new").ok());
  EXPECT_EQ(read_all(root / "elsewhere/target.txt"), "kept");
  EXPECT_FALSE(stdfs::is_symlink(root / "stage/link.txt"));
  // No temporary file is left behind.
  std::size_t entries = 0;
  // Both writes to a.bin went through this folder, so a second entry would be a leftover.
  for (const auto& entry : stdfs::directory_iterator(root / "stage/new/deep")) entries += entry.path().filename() != "" ? 1 : 0;
  EXPECT_EQ(entries, 1u);
  stdfs::remove_all(root);
}

}  // namespace
}  // namespace quelvo::plugins::fs
