/*
 * Exercises path scope checks against a real directory tree with symlinks, not on path strings
 * alone. Each fixture test builds its own tree and starts with an empty RuntimeScope, so what one
 * test allows never reaches another. A test gets an Admission for an operation key from the
 * granted tables, then asks resolve_in_scope about a path, which weighs that admission, the two
 * app directories and whatever allow_file has added so far. The last test needs no tree: it checks
 * how the app directories follow from environment variables.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/authority/grant.hpp"
#include "framework/plugins/fs/scope.hpp"

namespace quelvo::plugins::fs {
namespace {

namespace stdfs = std::filesystem;

// A temporary tree: cache and data directories of the app, a secret outside, and links.
class FsScope : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time in separate trees.
    root = stdfs::temp_directory_path() / ("quelvo-scope-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(root);
    dirs = {root / "cache/io.quelvo.desktop", root / "data/io.quelvo.desktop"};
    stdfs::create_directories(dirs.cache / "sub");
    stdfs::create_directories(dirs.data / "notes");
    stdfs::create_directories(root / "outside");
    write(dirs.data / "notes/a.md");
    write(dirs.cache / "sub/c.txt");
    write(root / "outside/secret.txt");
    write(root / "data/io.quelvo.desktop-other");  // shares the prefix, not the directory
    stdfs::create_directory_symlink(root / "outside", dirs.data / "link-out");
    stdfs::create_symlink(root / "outside/secret.txt", dirs.data / "secret-link.txt");
    // The target is not created, so the link exists while the file it names does not; the check
    // must judge where the link leads.
    stdfs::create_symlink(root / "outside/missing", dirs.data / "dangling");
    stdfs::create_symlink(dirs.data / "notes/a.md", root / "outside/link-in.md");
  }
  void TearDown() override { stdfs::remove_all(root); }

  static void write(const stdfs::path& path) { std::ofstream(path) << "text"; }

  authority::Admission admission_for(std::string_view key) {
    // The caller's origin is the same string the Authority is built with. If the key is not
    // admitted, the test is marked failed and goes on with an empty Admission.
    auto admitted = authority::Authority(authority::granted_tables(), "quelvo-app://localhost")
                        .check(key, {"main", "main", "quelvo-app://localhost"});
    EXPECT_TRUE(admitted.has_value());
    return admitted.value_or(authority::Admission{});
  }

  stdfs::path root;
  AppDirs dirs;
  RuntimeScope runtime;
};

// runtime stays empty here: the admission for text reads carries the app directories by itself.
TEST_F(FsScope, TextReadTable) {
  const auto read_text = admission_for("fs:read-text-file");
  struct Case {
    stdfs::path path;
    bool allowed;
  };
  // Example of a climb: from data/io.quelvo.desktop, "notes/../../../outside" goes into notes,
  // back out, up to data, up to root, and then into outside. The row with "missing" makes the same
  // climb through a folder that does not exist.
  const Case cases[] = {
      {dirs.data / "notes/a.md", true},
      {dirs.cache / "sub/c.txt", true},
      {dirs.data / "not-yet-there.txt", true},
      {dirs.data / "notes/../notes/a.md", true},
      {dirs.data / "./notes//a.md", true},
      {root / "outside/link-in.md", true},  // resolves into the data directory
      {dirs.data, false},                   // the directory itself is not "below" it
      {dirs.data / "../io.quelvo.desktop-other", false},
      {dirs.data / "notes/../../../outside/secret.txt", false},
      {dirs.data / "missing/../../../outside/secret.txt", false},
      {dirs.data / "link-out/secret.txt", false},
      {dirs.data / "secret-link.txt", false},
      {dirs.data / "dangling", false},
      {dirs.data / "link-out/../link-out/secret.txt", false},
      {root / "outside/secret.txt", false},
      {"/etc/passwd", false},
      {"/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto resolved = resolve_in_scope(c.path.string(), read_text, dirs, runtime);
    EXPECT_EQ(resolved.ok(), c.allowed) << (resolved ? resolved.value().string() : resolved.error());
    if (!c.allowed && !resolved.ok()) {
      EXPECT_EQ(resolved.error(), "forbidden path: " + c.path.string());
    }
    if (resolved.ok()) {
      // What is used is the canonical path, inside one of the two directories.
      const auto used = resolved.value().string();
      // The added "/" matters: without it a path in io.quelvo.desktop-other would also pass as a
      // prefix match.
      EXPECT_TRUE(used.starts_with(canonical_form(dirs.data).string() + "/") ||
                  used.starts_with(canonical_form(dirs.cache).string() + "/"))
          << used;
    }
  }
}

TEST_F(FsScope, OperationsWithoutScopeNeedAllowFile) {
  const auto read_bytes = admission_for("fs:read-file");
  const auto file = dirs.data / "notes/a.md";
  EXPECT_FALSE(resolve_in_scope(file.string(), read_bytes, dirs, runtime).ok());
  // The same call is made before and after, so the change in its result comes from this line
  // alone.
  ASSERT_TRUE(runtime.allow_file(file.string()).ok());
  EXPECT_TRUE(resolve_in_scope(file.string(), read_bytes, dirs, runtime).ok());
  // Only that file: its neighbours and its folder stay out.
  EXPECT_FALSE(resolve_in_scope((dirs.data / "notes").string(), read_bytes, dirs, runtime).ok());
  EXPECT_FALSE(resolve_in_scope((dirs.cache / "sub/c.txt").string(), read_bytes, dirs, runtime).ok());
}

TEST_F(FsScope, AllowFileTakesPatternCharactersLiterally) {
  const auto read_bytes = admission_for("fs:read-file");
  // None of these files exist; allow_file takes a path whose last part is still to be created.
  for (const char* name : {"a*.txt", "b?.txt", "c[1].txt", "d**"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(runtime.allow_file((root / "outside" / name).string()).ok());
    EXPECT_TRUE(resolve_in_scope((root / "outside" / name).string(), read_bytes, dirs, runtime).ok());
  }
  // Read as patterns, the allowed names would match some of these: "a*.txt" takes aX.txt, "b?.txt"
  // takes b1.txt, "c[1].txt" takes c1.txt and "d**" takes dz. "c[1].txtx" would get through if
  // only the beginning were compared.
  for (const char* name : {"aX.txt", "a.txt", "b1.txt", "c1.txt", "c[1].txtx", "dz", "secret.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(resolve_in_scope((root / "outside" / name).string(), read_bytes, dirs, runtime).ok());
  }
}

TEST_F(FsScope, AllowFileRecordsTheCanonicalFormToo) {
  const auto read_bytes = admission_for("fs:read-file");
  // Given through "..", "." and a symlinked folder: the real file is what gets allowed.
  ASSERT_TRUE(runtime.allow_file((dirs.data / "notes/.././link-out/secret.txt").string()).ok());
  EXPECT_TRUE(resolve_in_scope((root / "outside/secret.txt").string(), read_bytes, dirs, runtime).ok());
  // A path that does not exist yet keeps its tail below the resolved parent.
  ASSERT_TRUE(runtime.allow_file((dirs.data / "link-out/new/file.txt").string()).ok());
  EXPECT_TRUE(resolve_in_scope((root / "outside/new/file.txt").string(), read_bytes, dirs, runtime).ok());
}

TEST_F(FsScope, RejectsRelativeAndEmptyPaths) {
  const auto read_text = admission_for("fs:read-text-file");
  EXPECT_FALSE(resolve_in_scope("notes/a.md", read_text, dirs, runtime).ok());
  EXPECT_FALSE(resolve_in_scope("", read_text, dirs, runtime).ok());
  EXPECT_FALSE(runtime.allow_file("").ok());
  EXPECT_FALSE(runtime.allow_file("notes/a.md").ok());
}

TEST(FsScopeDirs, FollowXdgVariables) {
  ::setenv("XDG_CACHE_HOME", "/x/cache", 1);
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  ::setenv("HOME", "/home/someone", 1);
  // A relative XDG_DATA_HOME is ignored, so the data directory falls back to .local/share below
  // HOME.
  auto dirs = app_dirs_from_environment("io.quelvo.desktop");
  EXPECT_EQ(dirs.cache, "/x/cache/io.quelvo.desktop");
  EXPECT_EQ(dirs.data, "/home/someone/.local/share/io.quelvo.desktop");
}

}  // namespace
}  // namespace quelvo::plugins::fs
