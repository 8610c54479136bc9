// Compiled-in application configuration: identity, the one window, the page's security
// policy, plugin settings, package information and the default window icon.
// Nothing here is read from disk at run time; the profile-dependent values are generated
// from profiles/<PROFILE>.json when the executable is built.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/semver.hpp"

namespace quelvo::config {

inline constexpr std::string_view kProductName = "qUELVo Zintu";
inline constexpr std::string_view kVersion = "2.0.0";
// Reverse-domain identifier; also the service name of the secret-store entries.
inline constexpr std::string_view kIdentifier = "io.quelvo.desktop";
inline constexpr std::string_view kPackageName = "quelvo-desktop";
inline constexpr std::string_view kPackageDescription = "qUELVo Desktop 1.0";

// The page origin: the embedded assets are served on this custom scheme and fixed host.
inline constexpr std::string_view kAppScheme = "quelvo-app";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "quelvo-app://localhost";

// URL scheme the desktop hands back to us (sign-in callback "quelvo://auth/callback").
inline constexpr std::string_view kDeepLinkScheme = "quelvo";

// Plugin names as keys of the plugin settings map.
inline constexpr std::string_view kDeepLinkPlugin = "deep-link";
inline constexpr std::string_view kUpdaterPlugin = "updater";

// Development and packaging settings (build-time only).
inline constexpr std::string_view kDevServerUrl = "http://localhost:5175/";
inline constexpr std::string_view kFrontendDir = "../dist";
inline constexpr std::array<std::string_view, 5> kPackagingIcons = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};

struct WindowConfig {
  std::string label;
  std::string url;  // application path served from the embedded assets
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool hidden_title = false;       // macOS only, no effect here
  bool overlay_title_bar = false;  // macOS only, no effect here
  // Effective values of the options left at their defaults.
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool center = false;
  bool maximized = false;
  bool fullscreen = false;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool file_drop = true;
};

// The window "main", the only window declared and created at start.
WindowConfig main_window();

// Service host settings of the build profile.
struct ServiceProfile {
  std::string name;    // the profile's name under profiles/, e.g. "local" or "release"
  std::string scheme;  // "http" or "https"
  int port = 0;
  std::string service_domain;
  std::string app_host;
};

// The profile the executable was built with.
const ServiceProfile& build_profile();

// What keeps a non-release build's stored data apart from the release build's: "" for the
// release profile, else "." and the profile's name. It is appended to the secret-store service
// name and to the name of the web data folders, so a local build never finds (or sends) the
// release build's tokens, and the other way round.
std::string storage_suffix(const ServiceProfile& profile);

// The secret-store service name of this build: the identifier plus the storage suffix.
std::string secret_service_name(const ServiceProfile& profile);

// The identifier the single-instance plugin names itself by on the session bus: the identifier
// for the release profile (installed copies find each other by it), else the identifier and the
// profile's name as one more bus-name element (characters a bus name cannot hold become "_"),
// so a local build and the release build run side by side, each one copy of itself.
std::string single_instance_identifier(const ServiceProfile& profile);

// "<scheme>://<host>" plus ":<port>" unless the port is the scheme's default.
std::string origin_of(const ServiceProfile& profile, std::string_view host);

// The configured content security policy text (one line, directives in fixed order).
std::string content_security_policy(const ServiceProfile& profile);

// Release-manifest endpoint of the updater: the service domain's origin + "/labs/desktop/latest.json".
std::string updater_endpoint(const ServiceProfile& profile);

// Update-signing public key (a build setting, 152 characters of base64).
std::string_view update_public_key();

struct PluginSetting {
  std::string plugin;
  nlohmann::json value;
};

// Settings handed to each plugin when it starts; deep-link first, then updater.
//   "deep-link": {"desktop": {"schemes": ["quelvo"]}}
//   "updater":   {"endpoints": ["<url>"], "pubkey": "<key>"}
std::vector<PluginSetting> plugin_settings(const ServiceProfile& profile);

// Release versions: the framework's record and reader.
using quelvo::parse_semver;
using quelvo::SemVer;

// The maker's name (a packaging setting).
std::string_view package_authors();

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

PackageInfo package_info();

// 32x32 RGBA, 8 bits per channel, rows top to bottom (4,096 bytes).
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

WindowIcon default_window_icon();

// Everything the framework reads from the configuration, assembled in one record.
struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string storage_suffix;  // see storage_suffix(); names the web data folders together with the identifier
  std::vector<WindowConfig> windows;
  std::string content_security_policy;
  std::string dev_server_url;
  std::string frontend_dir;
  std::vector<std::string> packaging_icons;
  std::vector<PluginSetting> plugin_settings;
  bool inject_global_framework_object = false;
  bool set_application_id_from_identifier = false;
  bool freeze_prototype = false;
  bool allow_policy_hashes_and_nonces = true;
};

AppConfig app_config();

}  // namespace quelvo::config
