/*
 * Checks the helpers behind the plugins by calling them directly, with no plugin or window in
 * between. Inputs are mostly literals, and bad input shows as a result that is not ok, an empty
 * optional, a null pointer or false. Only the store name test touches the disk, because it needs a
 * real symlink. The updater and resource tests also cover cases where nothing is wrong with the
 * call and the answer is still no.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/plugins/core/path_ops.hpp"
#include "framework/plugins/core/resource_table.hpp"
#include "framework/plugins/os/os_info.hpp"
#include "framework/plugins/store/key_value_file.hpp"
#include "framework/plugins/updater/manifest.hpp"

namespace quelvo::plugins {
namespace {

TEST(PathOps, PureOperations) {
  EXPECT_EQ(path_ops::basename("/a/b/c.txt", std::nullopt).value(), "c.txt");
  // The suffix may be given with or without its dot: "txt" leaves "c", not "c.". One that does not
  // match changes nothing.
  EXPECT_EQ(path_ops::basename("/a/b/c.txt", "txt").value(), "c");
  EXPECT_EQ(path_ops::basename("/a/b/c.txt", ".md").value(), "c.txt");
  // A trailing slash is ignored, here and in dirname, so the last named part counts.
  EXPECT_EQ(path_ops::basename("/a/b/", std::nullopt).value(), "b");
  EXPECT_FALSE(path_ops::basename("/", std::nullopt).ok());
  EXPECT_EQ(path_ops::dirname("/a/b/c.txt").value(), "/a/b");
  EXPECT_EQ(path_ops::dirname("/a/b/").value(), "/a");
  EXPECT_FALSE(path_ops::dirname("/").ok());
  // A bare name has no parent part, and that is an error instead of ".".
  EXPECT_FALSE(path_ops::dirname("file").ok());
  EXPECT_EQ(path_ops::extname("/a/report.tar.gz").value(), "gz");
  EXPECT_FALSE(path_ops::extname("/a/README").ok());
  EXPECT_TRUE(path_ops::is_absolute("/x"));
  EXPECT_FALSE(path_ops::is_absolute("x/y"));
  EXPECT_EQ(path_ops::join({"/a", "b/../c", "", "d.txt"}), "/a/c/d.txt");
  // An absolute part throws away whatever came before it.
  EXPECT_EQ(path_ops::join({"a", "/abs"}), "/abs");
  EXPECT_EQ(path_ops::normalize("/a/./b/../c/"), "/a/c");
  EXPECT_EQ(path_ops::normalize(""), ".");
  // Relative parts start from the given working directory: /work/x/../y becomes /work/y. An
  // absolute first part, as on the next line, leaves it unused.
  EXPECT_EQ(path_ops::resolve({"x", "../y"}, "/work"), "/work/y");
  EXPECT_EQ(path_ops::resolve({"/etc", "hosts"}, "/work"), "/etc/hosts");
}

TEST(PathOps, KnownDirectories) {
  path_ops::KnownDirs dirs;
  dirs.identifier = "io.quelvo.desktop";
  // Cache comes first, then data.
  dirs.app = {"/c/io.quelvo.desktop", "/d/io.quelvo.desktop"};
  dirs.home = "/home/u";
  dirs.config = "/home/u/.config";
  dirs.temp = "/tmp";
  EXPECT_EQ(path_ops::resolve_directory(dirs, "appData").value(), "/d/io.quelvo.desktop");
  EXPECT_EQ(path_ops::resolve_directory(dirs, "appCache").value(), "/c/io.quelvo.desktop");
  // Built from the general config directory and the identifier, while appData and appCache are
  // stored complete.
  EXPECT_EQ(path_ops::resolve_directory(dirs, "appConfig").value(), "/home/u/.config/io.quelvo.desktop");
  EXPECT_EQ(path_ops::resolve_directory(dirs, "home").value(), "/home/u");
  EXPECT_EQ(path_ops::resolve_directory(dirs, "nowhere").error(), "unknown directory: nowhere");
  EXPECT_FALSE(path_ops::resolve_directory(dirs, "runtime").ok());  // not set here
}

TEST(OsInfo, LocaleAndVersionParsing) {
  EXPECT_EQ(os::bcp47_from_posix_locale("en_US.UTF-8"), "en-US");
  EXPECT_EQ(os::bcp47_from_posix_locale("de_DE@euro"), "de-DE");
  EXPECT_EQ(os::bcp47_from_posix_locale("pt"), "pt");
  EXPECT_EQ(os::bcp47_from_posix_locale("C.UTF-8"), std::nullopt);
  EXPECT_EQ(os::bcp47_from_posix_locale("POSIX"), std::nullopt);
  EXPECT_EQ(os::bcp47_from_posix_locale(""), std::nullopt);
  // The quotes are removed and the lines for other keys are passed over.
  EXPECT_EQ(os::os_release_version("NAME=\"Debian\"\nVERSION_ID=\"12\"\n"), "12");
  EXPECT_EQ(os::os_release_version("VERSION_ID=24.04"), "24.04");
  EXPECT_EQ(os::os_release_version("ID=arch\n"), std::nullopt);
}

TEST(UpdaterManifest, NewerReleaseTable) {
  const SemVer current{2, 0, 0};
  // platforms is inserted as raw JSON, so each case can supply its own set of builds.
  auto manifest = [](const std::string& version, const std::string& platforms) {
    return R"({"version":")" + version + R"(","notes":"n","pub_date":"2026-01-01T00:00:00Z","platforms":)" + platforms + "}";
  };
  const std::string linux_build = R"({"linux-x86_64":{"url":"https://x/y.tar.gz","signature":"sig"}})";
  auto newer = updater::newer_release(manifest("2.1.0", linux_build), current);
  ASSERT_TRUE(newer.ok());
  // There are two layers: ok() says the manifest could be used, has_value() says it offers an
  // update.
  ASSERT_TRUE(newer.value().has_value());
  EXPECT_EQ(updater::to_json(*newer.value(), "2.0.0").dump(),
            R"({"currentVersion":"2.0.0","version":"2.1.0","date":"2026-01-01T00:00:00Z","body":"n"})");
  // A leading "v" is dropped from the version.
  EXPECT_EQ(updater::newer_release(manifest("v2.0.1", linux_build), current).value()->version, "2.0.1");
  EXPECT_FALSE(updater::newer_release(manifest("2.0.0", linux_build), current).value().has_value());
  EXPECT_FALSE(updater::newer_release(manifest("1.9.9", linux_build), current).value().has_value());
  // A higher version without a build for this platform means no update, not an error.
  EXPECT_FALSE(updater::newer_release(manifest("3.0.0", R"({"darwin-aarch64":{"url":"u","signature":"s"}})"), current)
                   .value()
                   .has_value());
  // Here the platform is listed but its signature is missing, which makes the whole manifest an
  // error.
  EXPECT_FALSE(updater::newer_release(manifest("3.0.0", R"({"linux-x86_64":{"url":"u"}})"), current).ok());
  // "3.0" is refused because a version needs all three numbers.
  EXPECT_FALSE(updater::newer_release(manifest("3.0", linux_build), current).ok());
  EXPECT_FALSE(updater::newer_release("not json", current).ok());
  EXPECT_FALSE(updater::newer_release("[]", current).ok());
}

TEST(StoreFile, NamesStayBelowTheDataDirectory) {
  namespace stdfs = std::filesystem;
  const auto data = stdfs::temp_directory_path() / ("quelvo-store-" + std::to_string(::getpid())) / "data";
  stdfs::create_directories(data);
  // Gives the "etc-link/passwd" case a real link to follow; by its text alone that name stays
  // below data.
  stdfs::create_directory_symlink("/etc", data / "etc-link");
  EXPECT_EQ(store::store_file(data, "settings.json").value(), data / "settings.json");
  // The folder "nested" does not exist, and the name is accepted all the same.
  EXPECT_EQ(store::store_file(data, "nested/prefs.json").value(), data / "nested/prefs.json");
  // "a/../../b.json" enters a, leaves it and then climbs above data. "./x.json" is refused
  // although it would stay below data.
  for (const char* bad : {"", "/etc/passwd", "../escape.json", "a/../../b.json", "./x.json",
                          "etc-link/passwd", "."}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(store::store_file(data, bad).ok());
  }
  stdfs::remove_all(data.parent_path());
}

TEST(ResourceTable, HandlesBelongToTheirWebview) {
  ResourceTable table;
  const auto id = table.add("main", "image", std::make_shared<int>(7));
  // Id, webview and kind must all match; the two lookups after this one each change a single one
  // of them and get null.
  EXPECT_EQ(*table.get<int>(id, "main", "image"), 7);
  EXPECT_EQ(table.get<int>(id, "viewer-1", "image"), nullptr);
  EXPECT_EQ(table.get<int>(id, "main", "store"), nullptr);
  EXPECT_FALSE(table.close(id, "viewer-1"));
  EXPECT_TRUE(table.close(id, "main"));
  // A handle closes once; the second attempt reports false.
  EXPECT_FALSE(table.close(id, "main"));
  EXPECT_EQ(table.get<int>(id, "main", "image"), nullptr);
}

}  // namespace
}  // namespace quelvo::plugins
