#pragma once
// Opening a checked path so that what is used is what was checked. The scope check resolves a
// path to its canonical form, which has no symbolic links; opening that form one component at a
// time without following a link means a link (or a swapped folder) put in its way afterwards
// makes the open fail instead of leading elsewhere. Everything after the open works on the
// descriptor, never on the path again.
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>

#include <unistd.h>

#include "framework/result.hpp"

namespace quelvo::plugins::fs {

// A file descriptor that closes itself.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

// Opens the folder `dir` (absolute) from the root, one component at a time, following no link.
// With `create_missing`, missing folders are made (mode 0777 before the umask).
Result<UniqueFd> open_directory_nofollow(const std::filesystem::path& dir, bool create_missing);

// Opens the absolute path `path` with `flags` (added to O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK |
// O_NOCTTY, so a FIFO without a writer never holds the caller), following no link on the way or
// at its end. On failure `errno_out` holds the system's error number.
Result<UniqueFd> open_nofollow(const std::filesystem::path& path, int flags, int* errno_out = nullptr);

// Reads `fd` to its end, at most `limit` bytes: reading one byte more than the limit fails with
// `too_large`, whatever size the file claims. A read error gives the system's text.
Result<std::string> read_bounded(int fd, std::size_t limit, const std::string& too_large);

}  // namespace quelvo::plugins::fs
