#include "commands/conversion_leftovers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "commands/convert_to_pdf.hpp"

namespace quelvo::commands {

namespace {

using Folder = std::unique_ptr<DIR, int (*)(DIR*)>;

// The folder `name` in the open folder `parent` (or the path `name` when `parent` is AT_FDCWD),
// opened without following a link to it.
Folder open_folder(int parent, const char* name) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Folder(nullptr, ::closedir);
  Folder folder(::fdopendir(fd), ::closedir);
  if (!folder) ::close(fd);
  return folder;
}

// The names in `folder`, at most `limit` of them.
std::vector<std::string> names_in(DIR* folder, std::size_t limit) {
  std::vector<std::string> names;
  while (names.size() < limit) {
    const dirent* entry = ::readdir(folder);
    if (!entry) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

// Removes the entry `name` of the open folder `parent`: a file or a link at once, a folder after
// what is in it, as far as `depth` and `budget` (entries left to remove) reach.
bool remove_entry(int parent, const std::string& name, int depth, std::size_t& budget) {
  if (budget == 0) return false;
  --budget;
  if (::unlinkat(parent, name.c_str(), 0) == 0) return true;
  if (errno != EISDIR || depth < 0) return false;
  if (auto folder = open_folder(parent, name.c_str())) {
    for (const auto& inner : names_in(folder.get(), budget))
      remove_entry(::dirfd(folder.get()), inner, depth - 1, budget);
  }
  return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

std::size_t sweep_input_copies(const std::filesystem::path& folder, SweepLimits limits) {
  auto cache = open_folder(AT_FDCWD, folder.c_str());
  if (!cache) return 0;
  std::size_t removed = 0;
  std::size_t budget = limits.removals;
  const std::time_t newest = std::time(nullptr) - static_cast<std::time_t>(limits.min_age.count());
  for (const auto& name : names_in(cache.get(), limits.entries)) {
    if (!name.starts_with(kInputCopyPrefix)) continue;
    struct stat own {};
    if (::fstatat(::dirfd(cache.get()), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0 || own.st_mtime > newest) continue;
    if (remove_entry(::dirfd(cache.get()), name, limits.depth, budget)) ++removed;
  }
  return removed;
}

}  // namespace quelvo::commands
