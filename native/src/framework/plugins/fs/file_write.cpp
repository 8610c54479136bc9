/*
 * Replaces a file by writing a hidden temporary beside it and renaming that over the target. The
 * parent folder is opened once and its descriptor anchors the create, the rename and the cleanup,
 * so all three act in the same folder. A failure at any step before the rename leaves the old file
 * as it was.
 */
#include "framework/plugins/fs/file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "framework/plugins/fs/nofollow_open.hpp"

namespace quelvo::plugins::fs {

namespace stdfs = std::filesystem;

namespace {

std::string system_text(int error) { return std::strerror(error); }

std::string temporary_name(const std::string& name) {
  // One generator per thread, so concurrent writers need no lock.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return "." + name + "." + std::to_string(random() % 1000000000000ULL) + ".tmp";
}

}  // namespace

Status replace_file(const stdfs::path& path, std::string_view bytes) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return Error{"cannot write " + path.string() + ": not a file name"};
  auto dir = QUELVO_TRY(open_directory_nofollow(path.parent_path(), true));
  // The temporary file and the rename both work relative to the held directory.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = temporary_name(name);
    // O_EXCL makes a taken name fail with EEXIST, the one error worth another name. The renamed
    // file keeps this 0600 mode, whatever the old one had.
    fd = ::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Error{"cannot write " + path.string() + ": " + system_text(errno)};
  size_t written = 0;
  int failure = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = errno ? errno : EIO;
      break;
    }
    written += static_cast<size_t>(n);
  }
  // Closed before the rename, since close can still report a failed write.
  if (::close(fd) != 0 && !failure) failure = errno;
  if (!failure && ::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) failure = errno;
  if (failure) {
    ::unlinkat(dir.get(), temp.c_str(), 0);
    return Error{"cannot write " + path.string() + ": " + system_text(failure)};
  }
  return ok_status();
}

}  // namespace quelvo::plugins::fs
