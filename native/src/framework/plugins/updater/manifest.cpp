/*
 * Compares the version in a release manifest with the running one and looks for a build for the
 * target. The outcome is a release, no release, or an error for a malformed manifest. A second
 * function turns a found release into the reply for the page.
 */
#include "framework/plugins/updater/manifest.hpp"

#include <tuple>

#include "framework/bounded_json.hpp"

namespace quelvo::plugins::updater {

namespace {

// A value of another type counts as absent, so a numeric "version" is reported as no version.
std::optional<std::string> optional_text(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Compares numbers from left to right, so 1.10.0 is newer than 1.9.3; equal versions are not
// newer.
bool newer(const SemVer& a, const SemVer& b) {
  return std::tie(a.major, a.minor, a.patch) > std::tie(b.major, b.minor, b.patch);
}

}  // namespace

Result<std::optional<Release>> newer_release(std::string_view manifest_text, const SemVer& current,
                                             std::string_view target) {
  auto parsed = parse_bounded_json(manifest_text);
  if (!parsed || !parsed.value().is_object()) return Error{"the release manifest is not a JSON object"};
  const auto& manifest = parsed.value();
  auto version_text = optional_text(manifest, "version");
  if (!version_text) return Error{"the release manifest has no version"};
  std::string_view bare = *version_text;
  // "v1.4.0" is parsed, and later reported, as "1.4.0".
  if (bare.starts_with("v")) bare.remove_prefix(1);
  auto version = parse_semver(bare);
  if (!version) return Error{"the release manifest's version is not MAJOR.MINOR.PATCH: " + *version_text};
  // Comes before the platform checks, so a manifest that is not newer gives no release even if its
  // platforms are missing.
  if (!newer(*version, current)) return std::optional<Release>{};
  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) return Error{"the release manifest lists no platforms"};
  auto build = platforms->find(target);
  if (build == platforms->end()) return std::optional<Release>{};
  if (!build->is_object() || !optional_text(*build, "url") || !optional_text(*build, "signature"))
    return Error{"the release manifest's " + std::string(target) + " entry needs a url and a signature"};
  return std::optional<Release>(Release{std::string(bare), optional_text(manifest, "pub_date"),
                                        optional_text(manifest, "notes")});
}

nlohmann::ordered_json to_json(const Release& release, std::string_view current_version) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["currentVersion"] = current_version;
  json["version"] = release.version;
  // A missing date or text is sent as null, so the keys are always present.
  json["date"] = release.date ? nlohmann::ordered_json(*release.date) : nlohmann::ordered_json(nullptr);
  json["body"] = release.notes ? nlohmann::ordered_json(*release.notes) : nlohmann::ordered_json(nullptr);
  return json;
}

}  // namespace quelvo::plugins::updater
