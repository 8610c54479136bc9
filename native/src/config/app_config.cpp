/*
 * Builds the application's configuration from compiled-in constants and the build profile.
 * app_config fetches the profile once and hands it to the helpers that derive the storage suffix,
 * the security policy and the plugin settings, so these agree with one another. origin_of is their
 * common base for addresses: the policy's hosts and the updater endpoint are both made from it.
 * The secret-store name and the single-instance identifier are derived from the same profile by
 * separate calls.
 */
#include "config/app_config.hpp"

namespace quelvo::config {
namespace {

constexpr std::string_view kUpdaterManifestPath = "/labs/desktop/latest.json";

// A scheme other than "https" counts as http here.
int default_port(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

// Strings here are built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on
// "literal" + std::string.
std::string port_suffix(const ServiceProfile& profile) {
  // Port 0, the record's default, leaves the suffix out too. With scheme "https", port 443 gives
  // "" and 8443 gives ":8443"; with "http", port 443 gives ":443".
  if (profile.port == 0 || profile.port == default_port(profile.scheme)) return {};
  std::string suffix(1, ':');
  suffix.append(std::to_string(profile.port));
  return suffix;
}

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts) out.append(part);
  return out;
}

}  // namespace

WindowConfig main_window() {
  WindowConfig window;
  // framework/app/app.cpp spells out the label "main" as well, to choose the window that
  // automation controls, so the two must change together.
  window.label = "main";
  window.url = "index.html";
  window.title = "qUELVo Desktop";
  window.width = 1360;
  window.height = 900;
  window.min_width = 900;
  window.min_height = 600;
  window.hidden_title = true;
  window.overlay_title_bar = true;
  return window;
}

std::string origin_of(const ServiceProfile& profile, std::string_view host) {
  // The temporary string from port_suffix lives until this full expression ends, long enough for
  // joined to copy it.
  return joined({profile.scheme, "://", host, port_suffix(profile)});
}

std::string content_security_policy(const ServiceProfile& profile) {
  // Every host under the service's domain; the application host is listed on its own too.
  const std::string service_hosts = origin_of(profile, joined({"*.", profile.service_domain}));
  const std::string app_host = origin_of(profile, profile.app_host);
  // The directives before the last one carry their own "; ", so one added at the end needs a
  // separator put in front of it.
  return joined({"default-src 'self'; ",
                 "img-src 'self' asset: blob: data: ", service_hosts, "; ",
                 "media-src 'self' blob: ", service_hosts, "; ",
                 "style-src 'self' 'unsafe-inline'; ",
                 "script-src 'self' 'wasm-unsafe-eval'; ",
                 "connect-src 'self' ipc: ", service_hosts, " ", app_host, "; ",
                 "font-src 'self' data:; ",
                 "frame-src 'self' blob: data:"});
}

std::string updater_endpoint(const ServiceProfile& profile) {
  return joined({origin_of(profile, profile.service_domain), kUpdaterManifestPath});
}

std::vector<PluginSetting> plugin_settings(const ServiceProfile& profile) {
  std::vector<PluginSetting> settings;
  settings.push_back({std::string(kDeepLinkPlugin),
                      nlohmann::json{{"desktop", {{"schemes", nlohmann::json::array({kDeepLinkScheme})}}}}});
  settings.push_back({std::string(kUpdaterPlugin),
                      nlohmann::json{{"endpoints", nlohmann::json::array({updater_endpoint(profile)})},
                                     {"pubkey", update_public_key()}}});
  return settings;
}

PackageInfo package_info() {
  PackageInfo info;
  info.name = std::string(kProductName);
  // The version is a constant written above; it always parses.
  info.version = parse_semver(kVersion).value_or(SemVer{});
  info.authors = std::string(package_authors());
  info.description = std::string(kPackageDescription);
  info.package_name = std::string(kPackageName);
  return info;
}

std::string storage_suffix(const ServiceProfile& profile) {
  return profile.name == "release" ? std::string() : "." + profile.name;
}

// Profile "local" gives "io.quelvo.desktop.local". Entries are searched by this name, so changing
// it leaves those already stored under the old one unfound.
std::string secret_service_name(const ServiceProfile& profile) {
  return std::string(kIdentifier) + storage_suffix(profile);
}

std::string single_instance_identifier(const ServiceProfile& profile) {
  if (profile.name == "release") return std::string(kIdentifier);
  // A bus-name element (also an interface-name and object-path element): letters, digits and
  // "_", not empty and not starting with a digit.
  std::string element;
  for (const char c : profile.name) {
    // The ASCII ranges are written out so the locale plays no part. Other bytes are replaced one
    // by one, so a two-byte UTF-8 letter becomes "__".
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    element += allowed ? c : '_';
  }
  // "2nd" becomes "_2nd" and an empty name becomes "_", while "my-build" has already turned into
  // "my_build" and needs nothing in front.
  if (element.empty() || (element.front() >= '0' && element.front() <= '9')) element.insert(element.begin(), '_');
  return std::string(kIdentifier) + "." + element;
}

// Fields not assigned here, such as freeze_prototype, keep the defaults written in the record.
AppConfig app_config() {
  const ServiceProfile& profile = build_profile();
  AppConfig config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersion);
  config.identifier = std::string(kIdentifier);
  config.storage_suffix = storage_suffix(profile);
  config.windows = {main_window()};
  config.content_security_policy = content_security_policy(profile);
  config.dev_server_url = std::string(kDevServerUrl);
  config.frontend_dir = std::string(kFrontendDir);
  config.packaging_icons.assign(kPackagingIcons.begin(), kPackagingIcons.end());
  config.plugin_settings = plugin_settings(profile);
  return config;
}

}  // namespace quelvo::config
