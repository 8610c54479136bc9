/*
 * Tests an input stream that is opened on a file descriptor with an announced size. An unchanged
 * file must give exactly its bytes and then end; a file that changes, or whose size differs from
 * the announced one, must end in an error. The fixture writes a known pattern with an old
 * modification time, and drain collects bytes, end and error so the tests can tell these outcomes
 * apart.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/gobject_ptr.hpp"
#include "framework/plugins/fs/bounded_file_stream.hpp"

namespace quelvo::plugins {
namespace {

namespace stdfs = std::filesystem;
using framework::GErrorPtr;

// The extra 17 bytes make the last read a partial one for buffers of 8192 or 65536 bytes.
constexpr std::size_t kSize = 3 * 65536 + 17;

std::string pattern(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  // Two different seeds below 251 give different values at every position, so a rewritten file
  // shares no byte with the original at the same offset.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed)) % 251);
  return bytes;
}

// What a stream gave until it ended or failed.
struct Drained {
  std::string bytes;
  bool ended = false;  // a read gave 0
  std::string error;   // the message of the read that failed
};

// Reads until the end, an error, or at least stop_after bytes. The limit is checked between reads,
// so the result may exceed it by less than one piece.
Drained drain(GInputStream* stream, std::size_t piece, std::size_t stop_after = SIZE_MAX) {
  Drained out;
  std::vector<char> buffer(piece);
  while (out.bytes.size() < stop_after) {
    GError* raw = nullptr;
    const gssize got = g_input_stream_read(stream, buffer.data(), buffer.size(), nullptr, &raw);
    // Takes ownership of the error, so it is freed on each path out of the loop.
    GErrorPtr error(raw);
    if (got < 0) {
      EXPECT_TRUE(error && error->domain == G_IO_ERROR);
      out.error = error ? error->message : "no error set";
      return out;
    }
    if (got == 0) {
      out.ended = true;
      return out;
    }
    out.bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return out;
}

class BoundedFileStream : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = stdfs::temp_directory_path() / ("quelvo-bounded-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(dir);
    stdfs::create_directories(dir);
    file = dir / "file.bin";
    std::ofstream(file, std::ios::binary) << pattern(kSize, 0);
    // An old modification time, so that any later write gives the file another one.
    const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), old, 0);
  }
  void TearDown() override { stdfs::remove_all(dir); }

  // The size is the announced one and may differ from the real size on purpose. The descriptor is
  // moved into the stream, which reads through it and not by name.
  framework::GObjectPtr<GInputStream> open_stream(std::uint64_t size = kSize) const {
    fs::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(fd);
    return fs::bounded_file_stream(std::move(fd), size);
  }

  stdfs::path dir, file;
};

TEST_F(BoundedFileStream, AnUnchangedFileGivesExactlyItsBytesAndThenEnds) {
  const auto expected = pattern(kSize, 0);
  // The piece sizes cover one that does not divide the file evenly, a common buffer size, and one
  // larger than the whole file.
  for (const std::size_t piece : {std::size_t{1000}, std::size_t{8192}, std::size_t{1} << 20}) {
    SCOPED_TRACE(piece);
    auto stream = open_stream();
    const auto drained = drain(stream.get(), piece);
    EXPECT_EQ(drained.error, "");
    EXPECT_TRUE(drained.ended);
    EXPECT_EQ(drained.bytes, expected);
    EXPECT_TRUE(drain(stream.get(), piece).ended);  // the end stays the end
  }
}

// Whatever happens to the file while it is read, the stream never gives more than the size it
// was opened with, and a change ends it with an error rather than an end.
TEST_F(BoundedFileStream, AFileThatChangesWhileReadFailsAndNeverGivesMoreThanAnnounced) {
  struct Row {
    const char* what;
    std::function<void(const stdfs::path&)> change;
  };
  const auto append = [](const stdfs::path& p, std::size_t bytes) {
    std::ofstream(p, std::ios::binary | std::ios::app) << std::string(bytes, 'x');
  };
  const std::vector<Row> rows = {
      {"grows by a few bytes", [&](const stdfs::path& p) { append(p, 5); }},
      {"grows to 1 GiB", [](const stdfs::path& p) { stdfs::resize_file(p, std::uintmax_t{1} << 30); }},
      {"shrinks to half", [](const stdfs::path& p) { stdfs::resize_file(p, kSize / 2); }},
      {"shrinks to nothing", [](const stdfs::path& p) { stdfs::resize_file(p, 0); }},
      {"is rewritten in place with as many other bytes",
       [](const stdfs::path& p) {
         // Opening for both input and output does not truncate, so the same file keeps its size
         // while its bytes change.
         std::fstream out(p, std::ios::binary | std::ios::in | std::ios::out);
         out << pattern(kSize, 7);
       }},
      {"is cut and written again to its old size",
       [](const stdfs::path& p) { std::ofstream(p, std::ios::binary | std::ios::trunc) << pattern(kSize, 0); }},
      {"is replaced by another file under its name",
       [](const stdfs::path& p) {
         const auto other = p.string() + ".new";
         std::ofstream(other, std::ios::binary) << pattern(kSize, 3);
         // The open descriptor still refers to the old file with its old bytes, yet the stream has
         // to report a change.
         stdfs::rename(other, p);
       }},
      {"is removed", [](const stdfs::path& p) { stdfs::remove(p); }},
  };
  // Each change is tried both after 8192 bytes were delivered and before anything was read.
  for (const bool before_first_read : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (before_first_read ? ", before the first read" : ", after the first piece"));
      // Restores the file after the previous row, which may have resized, replaced or removed it.
      std::ofstream(file, std::ios::binary | std::ios::trunc) << pattern(kSize, 0);
      const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
      // The old time must be in place before the stream is opened, or a quick write could leave
      // the time looking unchanged.
      ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old, 0), 0);

      auto stream = open_stream();
      Drained first;
      if (!before_first_read) {
        // The first piece has to arrive intact, so the failure below can be put down to the
        // change.
        first = drain(stream.get(), 8192, 8192);
        ASSERT_EQ(first.bytes, pattern(kSize, 0).substr(0, 8192));
      }
      row.change(file);
      const auto rest = drain(stream.get(), 65536);
      // A plain end would let the reader take a cut or mixed file for a complete one.
      EXPECT_FALSE(rest.ended);
      EXPECT_EQ(rest.error, fs::kFileChangedText);
      // The bound applies to both parts together, even when the file has grown to 1 GiB.
      EXPECT_LE(first.bytes.size() + rest.bytes.size(), kSize);
      // And it stays failed.
      EXPECT_EQ(drain(stream.get(), 65536).error, fs::kFileChangedText);
    }
  }
}

// The route announces the size it checked; a file already longer or shorter when the stream is
// made fails at its first read instead of being cut or padded silently.
TEST_F(BoundedFileStream, ASizeOtherThanTheFilesFailsAtTheFirstRead) {
  // One byte too few, one too many, and zero: an announced size of 0 must also fail here and not
  // pass as an empty file.
  for (const std::uint64_t announced : {std::uint64_t{kSize - 1}, std::uint64_t{kSize + 1}, std::uint64_t{0}}) {
    SCOPED_TRACE(announced);
    auto stream = open_stream(announced);
    const auto drained = drain(stream.get(), 65536);
    // No bytes are handed out before the mismatch is reported.
    EXPECT_EQ(drained.bytes, "");
    EXPECT_EQ(drained.error, fs::kFileChangedText);
  }
}

}  // namespace
}  // namespace quelvo::plugins
