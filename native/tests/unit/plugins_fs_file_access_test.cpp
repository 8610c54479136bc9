#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "framework/plugins/fs/file_access.hpp"

#include "plugins_app_dirs_fixture.hpp"
#include "plugins_fs_race_support.hpp"

namespace quelvo::plugins {
namespace {

using testing::FlippingPath;
using testing::Shape;

class FileAccess : public AppDirsFixture {};

constexpr std::size_t kLimit = 4096;

// The bytes a reader got, or its error text.
struct Outcome {
  bool ok = false;
  std::string bytes;
  std::string error;
};

struct Reader {
  const char* name;
  Outcome (*read)(const stdfs::path&);
};

Outcome read_whole(const stdfs::path& path) {
  auto bytes = fs::read_regular_file(path, kLimit);
  if (!bytes) return {false, {}, bytes.error()};
  return {true, bytes.value(), {}};
}

// What a page gets from the descriptor handed to it: the size it was told, read from that file.
Outcome read_opened(const stdfs::path& path) {
  auto opened = fs::open_regular_file(path);
  if (!opened) return {false, {}, opened.error()};
  const int fd = g_unix_fd_list_get(opened.value().fds.get(), 0, nullptr);
  std::string bytes(static_cast<std::size_t>(opened.value().size), '\0');
  const ssize_t got = ::read(fd, bytes.data(), bytes.size());
  ::close(fd);
  if (got != static_cast<ssize_t>(bytes.size())) return {false, {}, "short read"};
  return {true, bytes, {}};
}

const Reader kReaders[] = {{"read_regular_file", read_whole}, {"open_regular_file", read_opened}};

// While the path keeps changing shape, every read gives the file's own bytes or an error value:
// never an exception, a hang on a FIFO, endless bytes from a device, or a file outside the folder
// that was checked.
TEST_F(FileAccess, ReadsOfAPathThatKeepsChangingGiveTheFileOrAnError) {
  const std::string content = "the file's own bytes\n";
  const std::string outside_content = "outside the checked folder\n";
  write(root / "outside/f.txt", outside_content);
  std::error_code ec;
  struct Race {
    const char* what;
    stdfs::path flipping;  // what the thread changes
    stdfs::path read;      // what is read
    std::vector<Shape> shapes;
  };
  const std::vector<Race> races = {
      {"the file turns into a link to a device, a FIFO, a folder and nothing", data / "flip.txt", data / "flip.txt",
       {testing::regular_file(content), testing::link_to("/dev/zero"), testing::regular_file(content), testing::fifo(),
        testing::regular_file(content), testing::folder(), testing::regular_file(content), testing::missing()}},
      {"the file turns into a link to a file outside", data / "flip.txt", data / "flip.txt",
       {testing::regular_file(content), testing::link_to(root / "outside/f.txt")}},
      {"its folder turns into a link to a folder outside", data / "dir", data / "dir/f.txt",
       {{"a folder with the file", [&](const stdfs::path& p) {
           stdfs::create_directory(p, ec);
           std::ofstream(p / "f.txt", std::ios::binary) << content;
         }},
        testing::link_to(root / "outside")}},
  };
  for (const auto& race : races) {
    for (const auto& reader : kReaders) {
      SCOPED_TRACE(std::string(race.what) + ", " + reader.name);
      {
        FlippingPath flipping(race.flipping, race.shapes);
        for (int i = 0; i < 1000 || flipping.flips() < 200; ++i) {
          const Outcome got = reader.read(race.read);
          if (!got.ok) {
            ASSERT_FALSE(got.error.empty());
            continue;
          }
          ASSERT_EQ(got.bytes, content);
        }
      }
      // Once it holds still, the file reads as itself.
      stdfs::remove_all(race.flipping, ec);
      race.shapes.front().make(race.flipping);
      const Outcome settled = reader.read(race.read);
      EXPECT_TRUE(settled.ok) << settled.error;
      EXPECT_EQ(settled.bytes, content);
      stdfs::remove_all(race.flipping, ec);
    }
  }
}

// The limit holds whatever size the file claims, and an ordinary file is read exactly.
TEST_F(FileAccess, AWholeReadStopsAtTheLimit) {
  struct Row {
    const char* what;
    std::size_t size;
    bool ok;
  } rows[] = {{"empty", 0, true}, {"at the limit", kLimit, true}, {"one byte over", kLimit + 1, false}, {"far over", kLimit * 40, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto path = data / "sized.bin";
    std::string bytes(row.size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
    write(path, bytes);
    const auto got = fs::read_regular_file(path, kLimit);
    ASSERT_EQ(got.ok(), row.ok);
    if (row.ok) {
      EXPECT_EQ(got.value(), bytes);
    } else {
      EXPECT_EQ(got.error(), "the file is too large to read: " + path.string());
    }
  }
}

}  // namespace
}  // namespace quelvo::plugins
