#include "framework/plugins/fs/file_access.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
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

Status check_readable_file(const stdfs::path& path) {
  std::error_code ec;
  const auto status = stdfs::status(path, ec);
  if (ec) return Error{"cannot read " + path.string() + ": " + ec.message()};
  if (stdfs::is_directory(status)) return Error{"is a directory: " + path.string()};
  if (!stdfs::is_regular_file(status)) return Error{"not a regular file: " + path.string()};
  if (stdfs::file_size(path, ec) > kMaxReadBytes) return Error{"the file is too large to read: " + path.string()};
  return ok_status();
}

Result<std::string> read_regular_file(const stdfs::path& path) {
  QUELVO_TRY(check_readable_file(path));
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot open " + path.string() + ": " + std::generic_category().message(errno)};
  // One buffer of the file's size, then whatever a growing file added since.
  std::error_code ec;
  std::string bytes(static_cast<std::size_t>(stdfs::file_size(path, ec)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (in) bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return Error{"cannot read " + path.string()};
  return bytes;
}

Result<OpenedFile> open_regular_file(const stdfs::path& path) {
  QUELVO_TRY(check_readable_file(path));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Error{"cannot open " + path.string() + ": " + std::generic_category().message(errno)};
  OpenedFile opened;
  opened.fds = framework::adopt(g_unix_fd_list_new_from_array(&fd, 1));  // owns the descriptor from here
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Error{"cannot read " + path.string()};
  if (S_ISDIR(info.st_mode)) return Error{"is a directory: " + path.string()};
  if (!S_ISREG(info.st_mode)) return Error{"not a regular file: " + path.string()};
  if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > kMaxReadBytes)
    return Error{"the file is too large to read: " + path.string()};
  opened.size = static_cast<std::uint64_t>(info.st_size);
  return opened;
}

}  // namespace quelvo::plugins::fs
