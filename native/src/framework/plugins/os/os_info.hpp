#pragma once
// Operating-system facts for the os plugin. The build-target values come from the compiler;
// locale and version are read from the running system.
#include <optional>
#include <string>
#include <string_view>

namespace quelvo::plugins::os {

// "en_US.UTF-8" -> "en-US", "de_DE@euro" -> "de-DE", "pt" -> "pt"; "C", "POSIX" and "" -> none.
std::optional<std::string> bcp47_from_posix_locale(std::string_view posix);

// The VERSION_ID of an os-release text ("12" for Debian 12), without quotes.
std::optional<std::string> os_release_version(std::string_view os_release_text);

// The user's locale from the environment (LC_ALL, LC_MESSAGES, LANG in that order).
std::optional<std::string> current_locale();

// The distribution's version from /etc/os-release, else the kernel release.
std::string system_version();

}  // namespace quelvo::plugins::os
