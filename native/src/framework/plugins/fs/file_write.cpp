#include "framework/plugins/fs/file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

namespace quelvo::plugins::fs {

namespace stdfs = std::filesystem;

namespace {

std::string system_text(int error) { return std::strerror(error); }

// A directory descriptor that closes itself.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

// Opens `dir` from the root one component at a time, never following a symbolic link and
// creating what is missing. The path was checked in its canonical form, which has no links; a
// link that appears in it afterwards makes the open fail instead of leading elsewhere.
Result<Fd> open_directory_nofollow(const stdfs::path& dir) {
  Fd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!current) return Error{"cannot open /: " + system_text(errno)};
  for (const auto& part : dir.relative_path()) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (name == "..") return Error{"cannot write below " + dir.string() + ": the path is not canonical"};
    int fd = ::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
        return Error{"cannot create " + dir.string() + ": " + system_text(errno)};
      fd = ::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) return Error{"cannot open " + dir.string() + ": " + system_text(errno)};
    current = Fd(fd);
  }
  return current;
}

std::string temporary_name(const std::string& name) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return "." + name + "." + std::to_string(random() % 1000000000000ULL) + ".tmp";
}

}  // namespace

Status replace_file(const stdfs::path& path, std::string_view bytes) {
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return Error{"cannot write " + path.string() + ": not a file name"};
  auto dir = QUELVO_TRY(open_directory_nofollow(path.parent_path()));
  // The temporary file and the rename both work relative to the held directory.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = temporary_name(name);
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
  if (::close(fd) != 0 && !failure) failure = errno;
  if (!failure && ::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) failure = errno;
  if (failure) {
    ::unlinkat(dir.get(), temp.c_str(), 0);
    return Error{"cannot write " + path.string() + ": " + system_text(failure)};
  }
  return ok_status();
}

}  // namespace quelvo::plugins::fs
