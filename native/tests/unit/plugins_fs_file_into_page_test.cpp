/*
 * Checks that handing a file to a page refuses the same paths as a plain read, and that the opened
 * file comes with its full size and bytes. The first test sends each path through both plugin
 * operations and compares the replies. The harness has no page, so a call that passes the path
 * checks stops at the hand-over, and open_regular_file is called directly to test the file check
 * behind it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "framework/plugins/fs/file_access.hpp"

#include "plugins_app_dirs_fixture.hpp"
#include "plugins_test_support.hpp"

namespace quelvo::plugins {
namespace {

using testing::PluginHarness;

class FileIntoPage : public AppDirsFixture {};

constexpr const char* kNoPage = "no page to hand the file to";

// Every path is answered as read-file answers it: a refusal by the grant or the scopes with its
// text at once, and a refusal of the file itself (checked on a worker before the hand-over) with
// the text read-file gives for that file.
TEST_F(FileIntoPage, RefusesWhatReadFileRefusesWithItsText) {
  const auto fifo = data / "notes/pipe";
  // A plain read-only open of a FIFO waits for a writer, and this one has none, so a blocking open
  // would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& path : {data / "notes/a.md", data / "notes", data / "notes/gone.md", fifo, stdfs::path("/dev/zero")})
    ASSERT_TRUE(services.file_scope->allow_file(path.string()).ok());
  struct Row {
    const char* what;
    stdfs::path path;
    bool passes_the_path_checks;
  };
  const std::vector<Row> rows = {
      {"a granted file", data / "notes/a.md", true},
      {"outside every scope", root / "outside/secret.txt", false},
      {"in the app data folder, which only text reads may see", data / "bad.txt", false},
      {"through a symlinked folder leading out", data / "out/secret.txt", false},
      {"a relative path", "notes/a.md", false},
      {"a granted folder", data / "notes", true},
      {"a granted file that does not exist", data / "notes/gone.md", true},
      {"a granted FIFO without a writer", fifo, true},
      {"a granted device", "/dev/zero", true},
  };
  PluginHarness fs(make_fs_plugin(services));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto read = fs.call("read-file", {{"path", row.path.string()}});
    const auto into = fs.call("read-file-into-page", {{"path", row.path.string()}});
    ASSERT_FALSE(into.ok);  // no webview in this harness
    if (!row.passes_the_path_checks) {
      EXPECT_FALSE(read.ok);
      EXPECT_EQ(into.value, read.value);
      continue;
    }
    // This reply proves only that the path checks passed, so the file's own refusal is compared
    // through a direct open.
    EXPECT_EQ(into.value, kNoPage);
    const auto opened = fs::open_regular_file(row.path);
    EXPECT_EQ(opened.ok(), read.ok);
    if (!read.ok) {
      EXPECT_EQ(opened.error(), read.value.get<std::string>());
    }
  }
}

TEST_F(FileIntoPage, TheOpenedFileIsTheCheckedOneWithItsSize) {
  std::string bytes(70000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  write(cache / "big.pdf", bytes);
  auto opened = fs::open_regular_file(cache / "big.pdf");
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened.value().size, bytes.size());
  ASSERT_EQ(g_unix_fd_list_get_length(opened.value().fds.get()), 1);
  // The list hands out a duplicate of its descriptor, which the test must close itself.
  const int fd = g_unix_fd_list_get(opened.value().fds.get(), 0, nullptr);
  ASSERT_GE(fd, 0);
  // Room for one byte more than expected: a read that still returns 70000 shows the file ends
  // there.
  std::string got(bytes.size() + 1, '\0');
  EXPECT_EQ(::read(fd, got.data(), got.size()), static_cast<ssize_t>(bytes.size()));
  got.resize(bytes.size());
  EXPECT_EQ(got, bytes);
  ::close(fd);
}

}  // namespace
}  // namespace quelvo::plugins
