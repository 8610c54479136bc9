#pragma once
// Release versions "MAJOR.MINOR.PATCH", as the application declares its own and the updater
// reads a release manifest's.
#include <optional>
#include <string_view>

namespace quelvo {

struct SemVer {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// "MAJOR.MINOR.PATCH" with plain decimal numbers; nothing else is accepted.
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace quelvo
