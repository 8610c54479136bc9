#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commands/conversion_leftovers.hpp"

namespace quelvo::commands {
namespace {

namespace stdfs = std::filesystem;

class ConversionLeftovers : public ::testing::Test {
 protected:
  void SetUp() override {
    root = stdfs::temp_directory_path() / ("quelvo-leftovers-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(root);
    folder = root / "cache/convert";
    outside = root / "outside";
    stdfs::create_directories(folder);
    stdfs::create_directories(outside / "inner");
    write(outside / "kept.txt");
    write(outside / "inner/kept.txt");
  }
  void TearDown() override { stdfs::remove_all(root); }
  static void write(const stdfs::path& path) { std::ofstream(path) << "bytes"; }
  static bool there(const stdfs::path& path) { return stdfs::exists(stdfs::symlink_status(path)); }
  // Sets the entry itself (a link too, not what it points at) two days back: an earlier run's.
  static void from_earlier_run(const stdfs::path& path) {
    const timespec when{::time(nullptr) - 2 * 24 * 3600, 0};
    const timespec times[] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }

  stdfs::path root, folder, outside;
};

// Leftover copies of every shape go; the cache's PDFs, other jobs' folders, names that only look
// alike, and whatever a link points at stay.
TEST_F(ConversionLeftovers, RemovesInputCopiesAndNothingElse) {
  stdfs::create_directories(folder / ".input-plain");
  write(folder / ".input-plain/deck.pptx");
  stdfs::create_directories(folder / ".input-nested/a/b");
  write(folder / ".input-nested/a/b/deep.docx");
  stdfs::create_symlink(outside / "kept.txt", folder / ".input-nested/a/to-file");
  stdfs::create_directory_symlink(outside, folder / ".input-nested/to-folder");
  stdfs::create_directory_symlink(outside / "inner", folder / ".input-link");
  write(folder / ".input-file");
  const stdfs::path gone[] = {".input-plain", ".input-nested", ".input-link", ".input-file"};
  for (const auto& name : gone) from_earlier_run(folder / name);
  // A job of the program of another profile, running beside this one, made this a moment ago.
  stdfs::create_directories(folder / ".input-live");
  write(folder / ".input-live/deck.pptx");

  const auto pdf = folder / (std::string(64, 'a') + ".pdf");
  write(pdf);
  stdfs::create_directories(folder / ".job-x1");
  write(folder / ".job-x1/out.pdf");
  stdfs::create_directories(folder / ".office-x2");
  write(folder / "input-x3");
  write(folder / "x.input-x4");
  write(folder / ".Input-x5");
  const stdfs::path kept[] = {pdf, folder / ".job-x1/out.pdf", folder / ".office-x2", folder / "input-x3",
                              folder / "x.input-x4", folder / ".Input-x5", outside / "kept.txt",
                              outside / "inner/kept.txt", folder / ".input-live/deck.pptx"};

  EXPECT_EQ(sweep_input_copies(folder), std::size(gone));
  for (const auto& name : gone) EXPECT_FALSE(there(folder / name)) << name;
  for (const auto& path : kept) EXPECT_TRUE(there(path)) << path;
  EXPECT_EQ(sweep_input_copies(folder), 0u);
}

// The cache folder given as a link (or missing) is left alone, and the limits hold: no more
// entries are looked at or removed than they allow, and a leftover deeper than they reach stays.
TEST_F(ConversionLeftovers, KeepsToItsFolderAndItsLimits) {
  stdfs::create_directories(outside / ".input-away");
  const auto linked = root / "cache/linked";
  stdfs::create_directory_symlink(outside, linked);
  EXPECT_EQ(sweep_input_copies(linked), 0u);
  EXPECT_TRUE(there(outside / ".input-away"));
  EXPECT_EQ(sweep_input_copies(root / "cache/missing"), 0u);

  for (int i = 0; i < 10; ++i) {
    stdfs::create_directories(folder / (".input-" + std::to_string(i)));
    from_earlier_run(folder / (".input-" + std::to_string(i)));
  }
  EXPECT_EQ(sweep_input_copies(folder, {.entries = 3}), 3u);
  EXPECT_EQ(sweep_input_copies(folder, {.removals = 2}), 2u);
  EXPECT_EQ(std::distance(stdfs::directory_iterator(folder), stdfs::directory_iterator()), 5);
  EXPECT_EQ(sweep_input_copies(folder), 5u);

  stdfs::create_directories(folder / ".input-deep/1/2/3");
  write(folder / ".input-deep/1/2/3/file");
  from_earlier_run(folder / ".input-deep");
  EXPECT_EQ(sweep_input_copies(folder, {.depth = 2}), 0u);
  EXPECT_TRUE(there(folder / ".input-deep/1/2/3"));
  EXPECT_EQ(sweep_input_copies(folder, {.depth = 3}), 1u);
  EXPECT_FALSE(there(folder / ".input-deep"));
}

}  // namespace
}  // namespace quelvo::commands
