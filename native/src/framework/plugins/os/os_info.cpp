/*
 * Reads the locale and the system version from the running system, each through a list of sources
 * tried in order. The two parsers work on plain text, while current_locale and system_version
 * fetch that text and pass it to them. Nothing is cached, so each call sees the present
 * environment and files.
 */
#include "framework/plugins/os/os_info.hpp"

#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quelvo::plugins::os {

std::optional<std::string> bcp47_from_posix_locale(std::string_view posix) {
  const auto cut = posix.find_first_of(".@");
  std::string tag(posix.substr(0, cut));
  if (tag.empty() || tag == "C" || tag == "POSIX") return std::nullopt;
  for (char& c : tag)
    if (c == '_') c = '-';
  return tag;
}

std::optional<std::string> os_release_version(std::string_view text) {
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("VERSION_ID=")) continue;
    std::string value = line.substr(11);
    // Quotes go only as a matching pair, and the size test keeps a lone quote from counting as
    // both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

std::optional<std::string> current_locale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    // The first non-empty variable decides, even when it gives no locale: LC_ALL=C with
    // LANG=de_DE.UTF-8 yields none.
    if (value && *value) return bcp47_from_posix_locale(value);
  }
  return std::nullopt;
}

std::string system_version() {
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(file);
    if (!in) continue;
    std::stringstream text;
    text << in.rdbuf();
    // A file without a usable VERSION_ID does not end the search; the next one is tried, then the
    // kernel.
    if (auto version = os_release_version(text.str())) return *version;
  }
  struct utsname name {};
  if (::uname(&name) == 0) return name.release;
  return "unknown";
}

}  // namespace quelvo::plugins::os
