#pragma once
// Which paths the file-system operations may touch.
//
// Every check works on canonical paths (symlinks resolved, "." and ".." removed), and the
// operation then uses that canonical path, so neither ".." nor a symlink can lead outside
// what was checked.
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "framework/authority/authority.hpp"
#include "framework/result.hpp"

namespace quelvo::plugins::fs {

// The application's own per-user directories, named after its identifier.
struct AppDirs {
  std::filesystem::path cache;  // $XDG_CACHE_HOME/<id>, else ~/.cache/<id>
  std::filesystem::path data;   // $XDG_DATA_HOME/<id>, else ~/.local/share/<id>
};

// From the environment of this process (read on each call, not cached).
AppDirs app_dirs_from_environment(std::string_view identifier);

// The canonical form of `path`: for an existing path, fully resolved; otherwise its nearest
// existing ancestor resolved and the rest normalised. `path` must be absolute.
std::filesystem::path canonical_form(const std::filesystem::path& path);

// Single files added at run time (allow_file). Each is kept as given and in its canonical
// form; both are plain paths, never patterns. Safe to use from any thread.
class RuntimeScope {
 public:
  Status allow_file(std::string_view path);
  bool allows(const std::filesystem::path& canonical) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> files_;
};

// "$APPCACHE/**"-style pattern against a canonical path.
bool pattern_matches(std::string_view pattern, const AppDirs& dirs,
                     const std::filesystem::path& canonical);

// The forbidden-path rejection text.
std::string forbidden_path_message(std::string_view path);

// Checks `requested` for one call: refused when a deny pattern matches, or when neither the
// call's allow patterns nor the run-time scope allow it. Gives the canonical path to use.
Result<std::filesystem::path> resolve_in_scope(std::string_view requested,
                                               const authority::Admission& admission,
                                               const AppDirs& dirs, const RuntimeScope& runtime);

}  // namespace quelvo::plugins::fs
