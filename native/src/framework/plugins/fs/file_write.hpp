#pragma once
// Writing a file for a page: the bytes replace the file in one step (a temporary file beside it,
// then a rename), so a reader never sees half a file.
#include <filesystem>
#include <string>
#include <string_view>

#include "framework/app/bridge_protocol.hpp"
#include "framework/result.hpp"

namespace quelvo::plugins::fs {

// The largest file a page may write.
inline constexpr std::size_t kMaxWriteBytes = framework::kMaxFileWriteBytes;

// Creates the missing parent folders and replaces `path` with `bytes`. `path` must be canonical:
// its folders are opened one by one without following links, so a link put in its way after
// the path was checked fails the write instead of redirecting it.
Status replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quelvo::plugins::fs
