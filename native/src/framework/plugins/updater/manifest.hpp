#pragma once
// Reading a release manifest: {"version", "notes", "pub_date", "platforms": {"linux-x86_64":
// {"signature", "url"}}}. Only tells whether a newer release exists; nothing is downloaded.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/semver.hpp"
#include "framework/result.hpp"

namespace quelvo::plugins::updater {

inline constexpr std::string_view kTarget = "linux-x86_64";

struct Release {
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> notes;
};

// nullopt when the manifest's release is not newer than `current` (or has no build for
// `target`); an error when the manifest is malformed.
Result<std::optional<Release>> newer_release(std::string_view manifest_text, const SemVer& current,
                                             std::string_view target = kTarget);

// The reply of updater:check for a newer release.
nlohmann::ordered_json to_json(const Release& release, std::string_view current_version);

}  // namespace quelvo::plugins::updater
