#pragma once
// What a page operation may read and how it reads it: the request's `path` checked against the
// access grant and the run-time scope, and whole-file reads limited to ordinary files of a sane
// size (a device or a pipe in scope could never end a read). Shared by every operation that
// reads files for a page, so none of them can reach more than the file-system plugin's reads.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/ipc.hpp"
#include "framework/plugin.hpp"
#include "framework/plugins/fs/scope.hpp"
#include "framework/result.hpp"

namespace quelvo::plugins::fs {

// The largest file a page may read whole.
inline constexpr std::uintmax_t kMaxReadBytes = 256u * 1024u * 1024u;

// The canonical path of the request's `path` when the application's authority grants the
// operation `key` to the caller and the path is in scope.
Result<std::filesystem::path> scoped_request_path(const framework::AppHandle& app, std::string_view key,
                                                  const ipc::Request& request, const RuntimeScope& runtime);

// Refuses directories, anything but a regular file, and files larger than the read limit.
Status check_readable_file(const std::filesystem::path& path);

// The bytes of a file that passes check_readable_file.
Result<std::string> read_regular_file(const std::filesystem::path& path);

}  // namespace quelvo::plugins::fs
