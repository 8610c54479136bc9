#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace quelvo::plugins
