#pragma once
// What a page operation may read and how it reads it: the request's `path` checked against the
// access grant and the run-time scope, and whole-file reads limited to ordinary files of a sane
// size (a device or a pipe in scope could never end a read). Shared by every operation that
// reads files for a page, so none of them can reach more than the file-system plugin's reads.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <gio/gunixfdlist.h>

#include "framework/gobject_ptr.hpp"
#include "framework/ipc.hpp"
#include "framework/plugin.hpp"
#include "framework/plugins/fs/nofollow_open.hpp"
#include "framework/plugins/fs/scope.hpp"
#include "framework/result.hpp"

namespace quelvo::plugins::fs {

// The largest file a page may read whole.
inline constexpr std::uintmax_t kMaxReadBytes = 256u * 1024u * 1024u;

// The canonical path of the request's `path` when the application's authority grants the
// operation `key` to the caller and the path is in scope.
Result<std::filesystem::path> scoped_request_path(const framework::AppHandle& app, std::string_view key,
                                                  const ipc::Request& request, const RuntimeScope& runtime);

// Every check below is made on the opened file, never on the path: `path` is the canonical path
// the scope check gave, opened without following a link anywhere on it (a link or a folder swapped
// in after the check makes the open fail) and without waiting for a FIFO's writer.

// Refuses directories, anything but a regular file, and files larger than the read limit.
Status check_readable_file(const std::filesystem::path& path);

// The bytes of an ordinary file, at most `limit` of them: a file that holds more, whatever size
// it claims, is refused.
Result<std::string> read_regular_file(const std::filesystem::path& path, std::uintmax_t limit = kMaxReadBytes);

// An ordinary file within the read limit, opened for reading. The descriptor is the one entry of
// `fds`; `size` is the size it had when it was checked.
struct OpenedFile {
  framework::GObjectPtr<GUnixFDList> fds;
  std::uint64_t size = 0;
};
Result<OpenedFile> open_regular_file(const std::filesystem::path& path);

}  // namespace quelvo::plugins::fs
