/*
 * Turns a requested path into the link-free path an operation may use, or into a rejection text.
 * resolve_in_scope resolves the request first, then tests the result against the admission's
 * patterns and the files granted at run time. resolve_components does the link walking for
 * requests, patterns and grants alike, so both sides of a comparison have the same form. The
 * granted files are the only state kept between calls, guarded by a mutex; patterns are resolved
 * anew at each check.
 */
#include "framework/plugins/fs/scope.hpp"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <system_error>

namespace quelvo::plugins::fs {

namespace stdfs = std::filesystem;

namespace {

constexpr int kMaxSymlinks = 40;  // as the kernel's own resolution limit

stdfs::path xdg_dir(const char* variable, const char* home_fallback) {
  const char* value = std::getenv(variable);
  // An unset, empty or relative value falls through to the home folder; without HOME either, the
  // fallback hangs off "/", as in "/.cache", so the result is absolute in each case.
  if (value && *value && stdfs::path(value).is_absolute()) return value;
  const char* home = std::getenv("HOME");
  return stdfs::path(home && *home ? home : "/") / home_fallback;
}

// Resolves every component of an absolute path; components that do not exist are kept as
// they are (and a following ".." removes them again), dangling symlinks are still followed.
Result<stdfs::path> resolve_components(const stdfs::path& path) {
  const stdfs::path relative = path.relative_path();
  std::deque<stdfs::path> pending(relative.begin(), relative.end());
  stdfs::path result = "/";
  int links = 0;
  while (!pending.empty()) {
    stdfs::path component = pending.front();
    pending.pop_front();
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // Links before this point are already resolved, so ".." leaves the link's target, not the
      // folder that holds the link. At "/" the parent is "/" again.
      result = result.parent_path();
      continue;
    }
    stdfs::path candidate = result / component;
    std::error_code ec;
    const auto status = stdfs::symlink_status(candidate, ec);
    if (ec || !stdfs::exists(status) || !stdfs::is_symlink(status)) {
      result = candidate;
      continue;
    }
    // The count covers the whole walk, so a link that leads to itself ends here: the 40th link is
    // followed, the 41st is an error.
    if (++links > kMaxSymlinks) return Error{"too many levels of symbolic links: " + path.string()};
    stdfs::path target = stdfs::read_symlink(candidate, ec);
    if (ec) return Error{ec.message() + ": " + candidate.string()};
    if (target.is_absolute()) result = "/";
    const stdfs::path target_relative = target.relative_path();
    std::vector<stdfs::path> parts(target_relative.begin(), target_relative.end());
    // The target's parts go ahead of what is still pending. With "/a/l" linking to "../x", the
    // path "/a/l/f" has the result "/a" and then takes "..", "x", "f", giving "/x/f".
    pending.insert(pending.begin(), parts.begin(), parts.end());
  }
  return result;
}

// Compares whole components, not characters: below "/a/b" lies "/a/b/c", but not "/a/bc", and not
// "/a/b" itself, since at least one component must be left over.
bool strictly_below(const stdfs::path& base, const stdfs::path& canonical) {
  auto base_it = base.begin();
  auto path_it = canonical.begin();
  for (; base_it != base.end(); ++base_it, ++path_it) {
    if (base_it->empty()) continue;  // a trailing separator
    if (path_it == canonical.end() || *path_it != *base_it) return false;
  }
  for (; path_it != canonical.end(); ++path_it)
    if (!path_it->empty()) return true;
  return false;
}

}  // namespace

AppDirs app_dirs_from_environment(std::string_view identifier) {
  const std::string id(identifier);
  return AppDirs{xdg_dir("XDG_CACHE_HOME", ".cache") / id, xdg_dir("XDG_DATA_HOME", ".local/share") / id};
}

stdfs::path canonical_form(const stdfs::path& path) {
  auto resolved = resolve_components(path);
  // Resolving fails on a link loop or an unreadable link; the path is then only tidied as text,
  // with its links left in.
  return resolved ? resolved.value() : path.lexically_normal();
}

Status RuntimeScope::allow_file(std::string_view path) {
  if (path.empty()) return Error{"the path is empty"};
  if (path.find('\0') != std::string_view::npos) return Error{"the path contains a NUL character"};
  stdfs::path given(path);
  if (!given.is_absolute()) return Error{"the path must be absolute: " + std::string(path)};
  auto canonical = QUELVO_TRY(resolve_components(given));
  // The file system was consulted before the lock is taken, so a slow disk does not hold up other
  // threads in allows.
  std::lock_guard lock(mutex_);
  files_.push_back(given);
  files_.push_back(canonical);
  return ok_status();
}

bool RuntimeScope::allows(const stdfs::path& canonical) const {
  std::lock_guard lock(mutex_);
  // Equality of whole paths: a granted folder does not open the files in it.
  return std::find(files_.begin(), files_.end(), canonical) != files_.end();
}

bool pattern_matches(std::string_view pattern, const AppDirs& dirs, const stdfs::path& canonical) {
  std::string text(pattern);
  auto replace_prefix = [&](std::string_view variable, const stdfs::path& dir) {
    // The variable must end at a "/" or at the end of the text, so "$APPDATA/x" is expanded and
    // "$APPDATAX" is not.
    if (text.starts_with(variable) && (text.size() == variable.size() || text[variable.size()] == '/'))
      text = dir.string() + text.substr(variable.size());
  };
  replace_prefix("$APPCACHE", dirs.cache);
  replace_prefix("$APPDATA", dirs.data);
  // A pattern that is still relative here, such as one with an unknown variable, matches nothing.
  if (!stdfs::path(text).is_absolute()) return false;
  if (text.ends_with("/**"))
    return strictly_below(canonical_form(text.substr(0, text.size() - 3)), canonical);
  return canonical_form(text) == canonical;
}

std::string forbidden_path_message(std::string_view path) {
  return "forbidden path: " + std::string(path);
}

Result<stdfs::path> resolve_in_scope(std::string_view requested, const authority::Admission& admission,
                                     const AppDirs& dirs, const RuntimeScope& runtime) {
  if (requested.empty() || requested.find('\0') != std::string_view::npos)
    return Error{forbidden_path_message(requested)};
  stdfs::path path(requested);
  if (!path.is_absolute()) return Error{"the path must be absolute: " + std::string(requested)};
  auto resolved = QUELVO_TRY(resolve_components(path));
  const stdfs::path& canonical = resolved;

  auto any_matches = [&](const std::vector<std::string>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return pattern_matches(p, dirs, canonical); });
  };
  bool denied = any_matches(admission.global_scope.deny);
  bool allowed = any_matches(admission.global_scope.allow);
  for (const auto& scope : admission.scopes) {
    denied = denied || any_matches(scope.deny);
    allowed = allowed || any_matches(scope.allow);
  }
  // A deny from any scope outweighs each allow, a run-time grant included.
  if (denied || !(allowed || runtime.allows(canonical))) return Error{forbidden_path_message(requested)};
  return canonical;
}

}  // namespace quelvo::plugins::fs
