/*
 * Checks path functions that work on text alone, so the paths used here need not exist. Lookups of
 * named directories take a KnownDirs value filled in by the test instead of reading the
 * environment.
 */
#include <gtest/gtest.h>

#include "framework/plugins/core/path_ops.hpp"

namespace quelvo::plugins {
namespace {

TEST(PathOps, PureOperations) {
  EXPECT_EQ(path_ops::basename("/a/b/c.txt", std::nullopt).value(), "c.txt");
  // The extension may be given without its dot, and the dot is removed with it.
  EXPECT_EQ(path_ops::basename("/a/b/c.txt", "txt").value(), "c");
  EXPECT_EQ(path_ops::basename("/a/b/c.txt", ".md").value(), "c.txt");
  // A trailing slash is ignored, so the last real component is the name.
  EXPECT_EQ(path_ops::basename("/a/b/", std::nullopt).value(), "b");
  EXPECT_FALSE(path_ops::basename("/", std::nullopt).ok());
  EXPECT_EQ(path_ops::dirname("/a/b/c.txt").value(), "/a/b");
  EXPECT_EQ(path_ops::dirname("/a/b/").value(), "/a");
  EXPECT_FALSE(path_ops::dirname("/").ok());
  EXPECT_FALSE(path_ops::dirname("file").ok());
  EXPECT_EQ(path_ops::extname("/a/report.tar.gz").value(), "gz");
  EXPECT_FALSE(path_ops::extname("/a/README").ok());
  EXPECT_TRUE(path_ops::is_absolute("/x"));
  EXPECT_FALSE(path_ops::is_absolute("x/y"));
  // Empty parts are skipped and ".." is resolved in the text: /a/b/../c/d.txt becomes /a/c/d.txt.
  EXPECT_EQ(path_ops::join({"/a", "b/../c", "", "d.txt"}), "/a/c/d.txt");
  // An absolute part discards what came before it.
  EXPECT_EQ(path_ops::join({"a", "/abs"}), "/abs");
  EXPECT_EQ(path_ops::normalize("/a/./b/../c/"), "/a/c");
  EXPECT_EQ(path_ops::normalize(""), ".");
  // Relative parts are applied to the given base: /work/x/../y becomes /work/y.
  EXPECT_EQ(path_ops::resolve({"x", "../y"}, "/work"), "/work/y");
  EXPECT_EQ(path_ops::resolve({"/etc", "hosts"}, "/work"), "/etc/hosts");
}

TEST(PathOps, KnownDirectories) {
  path_ops::KnownDirs dirs;
  dirs.identifier = "io.quelvo.desktop";
  // The cache folder comes first and the data folder second.
  dirs.app = {"/c/io.quelvo.desktop", "/d/io.quelvo.desktop"};
  dirs.home = "/home/u";
  dirs.config = "/home/u/.config";
  dirs.temp = "/tmp";
  EXPECT_EQ(path_ops::resolve_directory(dirs, "appData").value(), "/d/io.quelvo.desktop");
  EXPECT_EQ(path_ops::resolve_directory(dirs, "appCache").value(), "/c/io.quelvo.desktop");
  // This folder is derived by adding the identifier to the config directory.
  EXPECT_EQ(path_ops::resolve_directory(dirs, "appConfig").value(), "/home/u/.config/io.quelvo.desktop");
  EXPECT_EQ(path_ops::resolve_directory(dirs, "home").value(), "/home/u");
  EXPECT_EQ(path_ops::resolve_directory(dirs, "nowhere").error(), "unknown directory: nowhere");
  EXPECT_FALSE(path_ops::resolve_directory(dirs, "runtime").ok());  // not set here
}

}  // namespace
}  // namespace quelvo::plugins
