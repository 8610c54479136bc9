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

stdfs::path conversion_folder(const stdfs::path& cache_dir) { return cache_dir / "convert"; }

std::string converted_pdf_name(std::string_view sha256_hex) { return std::string(sha256_hex) + ".pdf"; }

std::string output_stem(const stdfs::path& input) {
  const std::string stem = input.filename().stem().string();
  return g_utf8_validate(stem.data(), static_cast<gssize>(stem.size()), nullptr) && !stem.empty() ? stem : "out";
}

std::string path_text(const stdfs::path& path) { return lossy_utf8(path.string()); }

OwnedFolder::~OwnedFolder() {
  std::error_code ignored;
  if (!path.empty()) stdfs::remove_all(path, ignored);
}

namespace {

// Opens `path` for reading without waiting for a FIFO's writer; the descriptor's own type decides
// (the path may have been swapped since it was looked at).
Result<int> open_input(const stdfs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Error{g_strerror(errno)};
  struct stat info {};
  const int error = ::fstat(fd, &info) != 0 ? errno : 0;
  if (error != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    if (error != 0) return Error{g_strerror(error)};
    if (S_ISDIR(info.st_mode)) return Error{g_strerror(EISDIR)};
    return Error{"not a regular file: " + path_text(path)};
  }
  return fd;
}

// SHA-256 of what is left to read from `fd`, in bounded pieces; each piece also goes to `copy`
// when it is a descriptor.
Result<std::string> hash_descriptor(int fd, std::stop_token stop, int copy = -1) {
  framework::GChecksumPtr checksum(g_checksum_new(G_CHECKSUM_SHA256));
  std::array<unsigned char, 1 << 16> buffer;
  for (;;) {
    if (stop.stop_requested()) return Error{kCancelled};
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{g_strerror(errno)};
    }
    if (n == 0) break;
    g_checksum_update(checksum.get(), buffer.data(), n);
    for (ssize_t written = 0; copy >= 0 && written < n;) {
      const ssize_t w = ::write(copy, buffer.data() + written, static_cast<std::size_t>(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return Error{g_strerror(w < 0 ? errno : EIO)};
      written += w;
    }
  }
  return std::string(g_checksum_get_string(checksum.get()));
}

// Copies the rest of `fd` into a new folder of the job's own below `folder`, under `name`,
// and gives the digest of what was copied.
Result<std::string> copy_for_the_job(int fd, const stdfs::path& folder, const stdfs::path& name, std::stop_token stop,
                                     PreparedConversion& job) {
  std::string pattern = (folder / (std::string(kInputCopyPrefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return Error{g_strerror(errno)};
  job.copy_folder = std::make_shared<const OwnedFolder>(pattern);
  job.input = stdfs::path(pattern) / name;
  FileDescriptor copy(::open(job.input.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (copy.get() < 0) return Error{g_strerror(errno)};
  return hash_descriptor(fd, stop, copy.get());
}

}  // namespace

Result<std::string> sha256_of_file(const stdfs::path& path, std::stop_token stop) {
  FileDescriptor fd(QUELVO_TRY(open_input(path)));
  return hash_descriptor(fd.get(), stop);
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

  // Opened once: the digest, and on a miss the copy the office suite converts, come from the
  // same open file.
  FileDescriptor fd(QUELVO_TRY(open_input(job.input)));
  auto digest = QUELVO_TRY(hash_descriptor(fd.get(), stop));

  if (cache_dir.empty()) return Error{"unknown path: the cache directory could not be determined"};
  job.folder = conversion_folder(cache_dir);
  if (g_mkdir_with_parents(job.folder.c_str(), 0777) != 0) return Error{g_strerror(errno)};

  job.target = job.folder / converted_pdf_name(digest);
  job.cached = path_exists(job.target);
  if (job.cached) return job;

  if (::lseek(fd.get(), 0, SEEK_SET) != 0) return Error{g_strerror(errno)};
  // A file written to while it was read gives the copy another digest: the copy is what is
  // converted, so its digest names the PDF.
  const auto copied = QUELVO_TRY(copy_for_the_job(fd.get(), job.folder, job.input.filename(), stop, job));
  if (copied != digest) {
    job.target = job.folder / converted_pdf_name(copied);
    job.cached = path_exists(job.target);
    if (job.cached) job.copy_folder.reset();
  }
  return job;
}

}  // namespace quelvo::commands
