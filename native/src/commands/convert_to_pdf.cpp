#include "commands/convert_to_pdf.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "commands/lossy_utf8.hpp"
#include "framework/gobject_ptr.hpp"

namespace quelvo::commands {

namespace stdfs = std::filesystem;

namespace {

// A file descriptor closed when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool path_exists(const stdfs::path& path) {
  std::error_code ec;
  return stdfs::exists(stdfs::status(path, ec));
}

constexpr const char* kCancelled = "conversion was cancelled";

}  // namespace

std::string converted_pdf_name(std::string_view sha256_hex) { return std::string(sha256_hex) + ".pdf"; }

std::string output_stem(const stdfs::path& input) {
  const std::string stem = input.filename().stem().string();
  return g_utf8_validate(stem.data(), static_cast<gssize>(stem.size()), nullptr) && !stem.empty() ? stem : "out";
}

std::string path_text(const stdfs::path& path) { return lossy_utf8(path.string()); }

Result<std::string> sha256_of_file(const stdfs::path& path, std::stop_token stop) {
  // Non-blocking, so opening a FIFO without a writer returns at once; the descriptor's own type
  // decides (the path may have been swapped since it was looked at).
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return Error{g_strerror(errno)};
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return Error{g_strerror(errno)};
  if (S_ISDIR(info.st_mode)) return Error{g_strerror(EISDIR)};
  if (!S_ISREG(info.st_mode)) return Error{"not a regular file: " + path_text(path)};

  framework::GChecksumPtr checksum(g_checksum_new(G_CHECKSUM_SHA256));
  std::array<unsigned char, 1 << 16> buffer;
  for (;;) {
    if (stop.stop_requested()) return Error{kCancelled};
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{g_strerror(errno)};
    }
    if (n == 0) break;
    g_checksum_update(checksum.get(), buffer.data(), n);
  }
  return std::string(g_checksum_get_string(checksum.get()));
}

Result<PreparedConversion> prepare_conversion(const std::string& path, const stdfs::path& cache_dir,
                                              std::stop_token stop) {
  // A path is a C string to the system: a NUL would silently cut it short.
  if (path.find('\0') != std::string::npos) return Error{"invalid path: it contains a NUL character"};
  const stdfs::path given(path);
  if (!path_exists(given)) return Error{"no such file: " + path};
  std::error_code ec;
  PreparedConversion job;
  job.input = stdfs::absolute(given, ec);
  if (ec) return Error{ec.message()};

  const auto digest = QUELVO_TRY(sha256_of_file(job.input, stop));

  if (cache_dir.empty()) return Error{"unknown path: the cache directory could not be determined"};
  job.folder = cache_dir / "convert";
  if (g_mkdir_with_parents(job.folder.c_str(), 0777) != 0) return Error{g_strerror(errno)};

  job.target = job.folder / converted_pdf_name(digest);
  job.cached = path_exists(job.target);
  return job;
}

}  // namespace quelvo::commands
