#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "framework/plugins/store/key_value_file.hpp"

namespace quelvo::plugins {
namespace {

TEST(StoreFile, NamesStayBelowTheDataDirectory) {
  namespace stdfs = std::filesystem;
  const auto data = stdfs::temp_directory_path() / ("quelvo-store-" + std::to_string(::getpid())) / "data";
  stdfs::create_directories(data);
  stdfs::create_directory_symlink("/etc", data / "etc-link");
  EXPECT_EQ(store::store_file(data, "settings.json").value(), data / "settings.json");
  EXPECT_EQ(store::store_file(data, "nested/prefs.json").value(), data / "nested/prefs.json");
  for (const char* bad : {"", "/etc/passwd", "../escape.json", "a/../../b.json", "./x.json",
                          "etc-link/passwd", "."}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(store::store_file(data, bad).ok());
  }
  stdfs::remove_all(data.parent_path());
}

// A store file that became something else after its name was checked is refused when it is
// loaded: no wait on a FIFO, no endless read of a device, no file reached through a link.
TEST(StoreFile, LoadsOnlyAnOrdinaryFileAtItsOwnPlace) {
  namespace stdfs = std::filesystem;
  const auto root = stdfs::temp_directory_path() / ("quelvo-store-load-" + std::to_string(::getpid()));
  const auto data = root / "data";
  stdfs::create_directories(data);
  std::ofstream(root / "outside.json") << R"({"secret": 1})";
  const auto file = data / "settings.json";
  struct Row {
    const char* what;
    std::function<void()> make;
    bool loads;
  } rows[] = {
      {"missing: an empty store", [] {}, true},
      {"an ordinary file", [&] { std::ofstream(file) << R"({"theme": "dark"})"; }, true},
      {"a FIFO", [&] { ::mkfifo(file.c_str(), 0600); }, false},
      {"a link to a device", [&] { stdfs::create_symlink("/dev/zero", file); }, false},
      {"a link to a file outside", [&] { stdfs::create_symlink(root / "outside.json", file); }, false},
      {"a folder", [&] { stdfs::create_directory(file); }, false},
      {"larger than a store may be", [&] { std::ofstream(file) << std::string(store::kMaxStoreBytes + 1, ' '); }, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    stdfs::remove_all(file);
    row.make();
    store::KeyValueFile store(file);
    const auto loaded = store.load();
    EXPECT_EQ(loaded.ok(), row.loads) << (loaded.ok() ? "" : loaded.error());
    EXPECT_FALSE(store.entries().contains("secret"));
  }
  stdfs::remove_all(root);
}

// What is saved can be loaded again: a save that would make the file larger than load accepts
// is refused, and the file keeps what it held.
TEST(StoreFile, SavesOnlyWhatItCanLoadAgain) {
  namespace stdfs = std::filesystem;
  const auto root = stdfs::temp_directory_path() / ("quelvo-store-save-" + std::to_string(::getpid()));
  const auto file = root / "data" / "settings.json";
  store::KeyValueFile store(file);
  ASSERT_TRUE(store.load().ok());
  store.entries()["theme"] = "dark";
  ASSERT_TRUE(store.save().ok());
  store.entries()["big"] = std::string(store::kMaxStoreBytes, 'x');
  EXPECT_FALSE(store.save().ok());
  store::KeyValueFile again(file);
  const auto loaded = again.load();
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(again.entries(), nlohmann::ordered_json({{"theme", "dark"}}));
  stdfs::remove_all(root);
}

}  // namespace
}  // namespace quelvo::plugins
