#include "framework/plugins/fs/file_access.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "framework/plugins/core/operation_support.hpp"

namespace quelvo::plugins::fs {

namespace stdfs = std::filesystem;

Result<stdfs::path> scoped_request_path(const framework::AppHandle& app, std::string_view key,
                                        const ipc::Request& request, const RuntimeScope& runtime) {
  auto path = QUELVO_TRY(ipc::arg<std::string>(request, "path"));
  auto admission = app.authority().check(key, {request.window_label, request.webview_label, request.origin});
  if (!admission) return Error{authority::not_allowed_message(key)};
  return resolve_in_scope(path, *admission, app_dirs_from_environment(app.identity().identifier), runtime);
}

namespace {

std::string too_large_message(const stdfs::path& path) { return "the file is too large to read: " + path.string(); }

// The path opened for reading and checked on what was opened: an ordinary file within `limit`.
Result<UniqueFd> open_checked(const stdfs::path& path, std::uintmax_t limit, std::uint64_t& size) {
  int error = 0;
  auto fd = open_nofollow(path, O_RDONLY, &error);
  if (!fd) {
    // A link where the checked path had none reads as what it is: not an ordinary file.
    if (error == ELOOP) return Error{"not a regular file: " + path.string()};
    return Error{"cannot read " + path.string() + ": " + std::generic_category().message(error)};
  }
  struct stat info {};
  if (::fstat(fd.value().get(), &info) != 0) return Error{"cannot read " + path.string() + ": " + std::generic_category().message(errno)};
  if (S_ISDIR(info.st_mode)) return Error{"is a directory: " + path.string()};
  if (!S_ISREG(info.st_mode)) return Error{"not a regular file: " + path.string()};
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > limit) return Error{too_large_message(path)};
  size = static_cast<std::uint64_t>(info.st_size);
  // Opened without waiting in case it was a FIFO; an ordinary file is read in the ordinary way.
  if (const int flags = ::fcntl(fd.value().get(), F_GETFL); flags >= 0) ::fcntl(fd.value().get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

Status check_readable_file(const stdfs::path& path) {
  std::uint64_t size = 0;
  QUELVO_TRY(open_checked(path, kMaxReadBytes, size));
  return ok_status();
}

Result<std::string> read_regular_file(const stdfs::path& path, std::uintmax_t limit) {
  std::uint64_t size = 0;
  auto fd = QUELVO_TRY(open_checked(path, limit, size));
  // The size is only what the file claimed; the read itself stops one byte past the limit.
  auto bytes = read_bounded(fd.get(), static_cast<std::size_t>(limit), too_large_message(path));
  if (!bytes) return Error{bytes.error() == too_large_message(path) ? bytes.error() : "cannot read " + path.string() + ": " + bytes.error()};
  return bytes;
}

Result<OpenedFile> open_regular_file(const stdfs::path& path) {
  OpenedFile opened;
  auto fd = QUELVO_TRY(open_checked(path, kMaxReadBytes, opened.size));
  const int raw = fd.get();
  opened.fds = framework::adopt(g_unix_fd_list_new_from_array(&raw, 1));  // owns the descriptor from here
  fd.release();
  return opened;
}

}  // namespace quelvo::plugins::fs
