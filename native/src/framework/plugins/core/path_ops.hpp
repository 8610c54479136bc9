#pragma once
// The path group's operations as pure functions over path text (nothing touches the disk
// except `resolve`, which starts from the working directory).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/plugins/fs/scope.hpp"
#include "framework/result.hpp"

namespace quelvo::plugins::path_ops {

Result<std::string> basename(std::string_view path, std::optional<std::string_view> strip_ext);
Result<std::string> dirname(std::string_view path);
Result<std::string> extname(std::string_view path);
bool is_absolute(std::string_view path);
std::string join(const std::vector<std::string>& parts);
std::string normalize(std::string_view path);
// Joined onto the working directory, then normalised.
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);

// Known directories by name ("appData", "appCache", "home", "document", ...).
struct KnownDirs {
  fs::AppDirs app;
  std::string home;
  std::string config;      // $XDG_CONFIG_HOME
  std::string data;        // $XDG_DATA_HOME
  std::string cache;       // $XDG_CACHE_HOME
  std::string runtime;     // $XDG_RUNTIME_DIR, may be empty
  std::string temp;
  std::string executable;  // folder of the running executable
  std::string identifier;
};
KnownDirs known_dirs_from_environment(std::string_view identifier);
Result<std::string> resolve_directory(const KnownDirs& dirs, std::string_view name);

}  // namespace quelvo::plugins::path_ops
