/*
 * Implements the path operations as text work on std::filesystem paths, and looks up well-known
 * directories by name. The text functions do not touch the disk, so symlinks are not followed and
 * paths need not exist. For directories, known_dirs_from_environment first collects the values and
 * resolve_directory then picks one, asking GLib for the user's media and document folders. An
 * empty string stands for a directory that is not set.
 */
#include "framework/plugins/core/path_ops.hpp"

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <map>

namespace quelvo::plugins::path_ops {

namespace stdfs = std::filesystem;

namespace {

// "/a/b/" names "b": trailing separators do not make an empty last component.
stdfs::path without_trailing_separators(std::string_view path) {
  // The loop stops at one character, so "/" and "//" both end as "/" and the root is not lost.
  std::string text(path);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return stdfs::path(text);
}

// Unset, empty and relative values all give the fallback, so a setting such as "conf" is ignored.
std::string env_or(const char* variable, const std::string& fallback) {
  const char* value = std::getenv(variable);
  return value && *value && stdfs::path(value).is_absolute() ? std::string(value) : fallback;
}

// GLib returns null for a folder that is not configured; the empty string lets resolve_directory
// report it.
std::string special_dir(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  return dir ? dir : "";
}

}  // namespace

// "/a/note.txt" with "txt" or ".txt" gives "note", and "/a/b/" gives "b". The root and an empty
// path have no name and are errors.
Result<std::string> basename(std::string_view path, std::optional<std::string_view> strip_ext) {
  const auto name = without_trailing_separators(path).filename().string();
  if (name.empty() || name == "/") return Error{"path has no file name: " + std::string(path)};
  if (strip_ext && !strip_ext->empty()) {
    std::string suffix(*strip_ext);
    if (!suffix.starts_with(".")) suffix = "." + suffix;
    // The name must be longer than the suffix, so stripping "txt" from a file called ".txt" leaves
    // it whole instead of empty.
    if (name.size() > suffix.size() && name.ends_with(suffix)) return name.substr(0, name.size() - suffix.size());
  }
  return name;
}

Result<std::string> dirname(std::string_view path) {
  const auto trimmed = without_trailing_separators(path);
  const auto parent = trimmed.parent_path();
  // "/a/b/" gives "/a". A bare "a" has an empty parent and "/" is its own parent, so both are
  // errors.
  if (parent.empty() || trimmed == parent) return Error{"path has no parent: " + std::string(path)};
  return parent.string();
}

Result<std::string> extname(std::string_view path) {
  const auto extension = without_trailing_separators(path).extension().string();
  // "a.tar.gz" gives "gz". A name ending in a dot yields just "." and ".bashrc" yields nothing, so
  // both count as having no extension.
  if (extension.size() <= 1) return Error{"path has no extension: " + std::string(path)};
  return extension.substr(1);
}

bool is_absolute(std::string_view path) { return stdfs::path(path).is_absolute(); }

// Empty parts are skipped because appending one would add a separator. {"a", "..", "b"} gives "b",
// and no parts at all give an empty string. Unlike normalize, a trailing separator is kept.
std::string join(const std::vector<std::string>& parts) {
  stdfs::path joined;
  for (const auto& part : parts)
    if (!part.empty()) joined /= part;
  return joined.lexically_normal().string();
}

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  auto normal = stdfs::path(path).lexically_normal().string();
  // lexically_normal keeps a trailing separator: "/a/b/../" becomes "/a/", and this makes it "/a".
  // The length test spares the root.
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// Applies the parts to `cwd` from left to right: "/home" with {"x", "/etc", "y"} gives "/etc/y".
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
  stdfs::path resolved(cwd);
  for (const auto& part : parts)
    if (!part.empty()) resolved /= part;  // an absolute part starts over, as in a shell
  return normalize(resolved.string());
}

KnownDirs known_dirs_from_environment(std::string_view identifier) {
  KnownDirs dirs;
  dirs.identifier = identifier;
  dirs.app = fs::app_dirs_from_environment(identifier);
  const char* home = std::getenv("HOME");
  // Has to be set before the three lines below, whose fallbacks are built from it.
  dirs.home = home && *home ? home : g_get_home_dir();
  dirs.config = env_or("XDG_CONFIG_HOME", dirs.home + "/.config");
  dirs.data = env_or("XDG_DATA_HOME", dirs.home + "/.local/share");
  dirs.cache = env_or("XDG_CACHE_HOME", dirs.home + "/.cache");
  // There is no fallback for this one, so without a usable value resolve_directory answers that it
  // is not set.
  dirs.runtime = env_or("XDG_RUNTIME_DIR", "");
  dirs.temp = g_get_tmp_dir();
  std::error_code ec;
  // If the link cannot be read, the path is empty and so is its parent, which again means not set.
  dirs.executable = stdfs::read_symlink("/proc/self/exe", ec).parent_path().string();
  return dirs;
}

Result<std::string> resolve_directory(const KnownDirs& dirs, std::string_view name) {
  const std::string id = dirs.identifier;
  // Built anew on each call, so the special folders are looked up every time, whichever name is
  // asked for.
  const std::map<std::string_view, std::string> table = {
      {"appCache", dirs.app.cache.string()},
      {"appConfig", dirs.config + "/" + id},
      {"appData", dirs.app.data.string()},
      {"appLocalData", dirs.app.data.string()},
      {"appLog", dirs.app.data.string() + "/logs"},
      {"audio", special_dir(G_USER_DIRECTORY_MUSIC)},
      {"cache", dirs.cache},
      {"config", dirs.config},
      {"data", dirs.data},
      {"desktop", special_dir(G_USER_DIRECTORY_DESKTOP)},
      {"document", special_dir(G_USER_DIRECTORY_DOCUMENTS)},
      {"download", special_dir(G_USER_DIRECTORY_DOWNLOAD)},
      {"executable", dirs.executable},
      {"home", dirs.home},
      {"localData", dirs.data},
      {"picture", special_dir(G_USER_DIRECTORY_PICTURES)},
      {"public", special_dir(G_USER_DIRECTORY_PUBLIC_SHARE)},
      {"runtime", dirs.runtime},
      {"temp", dirs.temp},
      {"template", special_dir(G_USER_DIRECTORY_TEMPLATES)},
      {"video", special_dir(G_USER_DIRECTORY_VIDEOS)},
  };
  auto found = table.find(name);
  if (found == table.end()) return Error{"unknown directory: " + std::string(name)};
  // A name the table knows but has no value for gets its own message, apart from a name it does
  // not know.
  if (found->second.empty()) return Error{"the directory " + std::string(name) + " is not set on this system"};
  return found->second;
}

}  // namespace quelvo::plugins::path_ops
