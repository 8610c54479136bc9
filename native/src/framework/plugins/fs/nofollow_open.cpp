#include "framework/plugins/fs/nofollow_open.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace quelvo::plugins::fs {

namespace stdfs = std::filesystem;

namespace {

std::string system_text(int error) { return std::strerror(error); }

constexpr int kPathFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The walk of open_directory_nofollow: the folder's descriptor, or an invalid one with the
// system's error number in `error` (and whether it was the creation that failed).
UniqueFd walk_directories(const stdfs::path& dir, bool create_missing, int& error, bool& creating) {
  creating = false;
  UniqueFd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!current) {
    error = errno;
    return current;
  }
  for (const auto& part : dir.relative_path()) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (name == "..") {  // a canonical path has none; refusing it keeps the walk below what was checked
      error = EINVAL;
      return UniqueFd();
    }
    int fd = ::openat(current.get(), name.c_str(), kPathFlags);
    if (fd < 0 && errno == ENOENT && create_missing) {
      if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
        error = errno;
        creating = true;
        return UniqueFd();
      }
      fd = ::openat(current.get(), name.c_str(), kPathFlags);
    }
    if (fd < 0) {
      error = errno;
      return UniqueFd();
    }
    current = UniqueFd(fd);
  }
  return current;
}

}  // namespace

Result<UniqueFd> open_directory_nofollow(const stdfs::path& dir, bool create_missing) {
  if (!dir.is_absolute()) return Error{"cannot open " + dir.string() + ": the path is not absolute"};
  int error = 0;
  bool creating = false;
  UniqueFd fd = walk_directories(dir, create_missing, error, creating);
  if (!fd) return Error{std::string(creating ? "cannot create " : "cannot open ") + dir.string() + ": " + system_text(error)};
  return fd;
}

Result<UniqueFd> open_nofollow(const stdfs::path& path, int flags, int* errno_out) {
  auto fail = [&](int error) -> Result<UniqueFd> {
    if (errno_out) *errno_out = error;
    return Error{"cannot open " + path.string() + ": " + system_text(error)};
  };
  if (!path.is_absolute()) return fail(EINVAL);
  const stdfs::path name = path.filename();
  const bool names_a_folder = name.empty() || name == "." || name == "..";
  int error = 0;
  bool creating = false;
  UniqueFd parent = walk_directories(names_a_folder ? path : path.parent_path(), false, error, creating);
  if (!parent) return fail(error);
  // The root, or a path ending in a separator, is the folder the walk reached.
  const char* last = names_a_folder ? "." : name.c_str();
  const int fd = ::openat(parent.get(), last, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(errno);
  return UniqueFd(fd);
}

Result<std::string> read_bounded(int fd, std::size_t limit, const std::string& too_large) {
  std::string bytes;
  constexpr std::size_t kPiece = 1 << 16;
  for (;;) {
    // Room for one byte past the limit, so a file that grew beyond it is noticed.
    const std::size_t room = limit + 1 - bytes.size();
    const std::size_t want = room < kPiece ? room : kPiece;
    const std::size_t had = bytes.size();
    bytes.resize(had + want);
    const ssize_t n = ::read(fd, bytes.data() + had, want);
    if (n < 0) {
      bytes.resize(had);
      if (errno == EINTR) continue;
      return Error{system_text(errno)};
    }
    bytes.resize(had + static_cast<std::size_t>(n));
    if (n == 0) return bytes;
    if (bytes.size() > limit) return Error{too_large};
  }
}

}  // namespace quelvo::plugins::fs
