/*
 * Compares the configuration derived from a service profile with literal expected values: origins,
 * content policy, plugin settings, storage names and session bus names. Two fixed profiles are
 * passed straight to the deriving functions, so those checks don't depend on which profile was
 * built. Where app_config() is read, its profile-dependent fields are compared with what the same
 * functions give for build_profile(). The last two tests check the drawn window icon by its pixels
 * and the PNG encoder by its byte layout.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <glib.h>

#include <memory>

#include "config/app_config.hpp"
#include "framework/plugins/single_instance.hpp"
#include "icon_art.hpp"
#include "png_writer.hpp"

namespace quelvo::config {
namespace {

// The port here is not the http default, so origins, policy and updater address must all spell it
// out; kRelease sits on the https default and must show none.
const ServiceProfile kLocal{"local", "http", 8787, "localhost", "app.localhost"};
const ServiceProfile kRelease{"release", "https", 443, "quelvo.io", "app.quelvo.io"};

// The default depends on the scheme: 80 is dropped for http and 443 for https, while 8443 on https
// stays. Browsers write origins without the default port, so a redundant one would break a
// comparison as text.
TEST(Config, OriginsOmitTheSchemesDefaultPort) {
  EXPECT_EQ(origin_of(kLocal, "app.localhost"), "http://app.localhost:8787");
  EXPECT_EQ(origin_of(kRelease, "app.quelvo.io"), "https://app.quelvo.io");
  EXPECT_EQ(origin_of({"x", "http", 80, "x", "y"}, "y"), "http://y");
  EXPECT_EQ(origin_of({"x", "https", 8443, "x", "y"}, "y"), "https://y:8443");
}

TEST(Config, PolicyIsBuiltFromTheProfilesHosts) {
  EXPECT_EQ(content_security_policy(kRelease),
            "default-src 'self'; "
            "img-src 'self' asset: blob: data: https://*.quelvo.io; "
            "media-src 'self' blob: https://*.quelvo.io; "
            "style-src 'self' 'unsafe-inline'; "
            "script-src 'self' 'wasm-unsafe-eval'; "
            "connect-src 'self' ipc: https://*.quelvo.io https://app.quelvo.io; "
            "font-src 'self' data:; "
            "frame-src 'self' blob: data:");
  EXPECT_EQ(content_security_policy(kLocal),
            "default-src 'self'; "
            "img-src 'self' asset: blob: data: http://*.localhost:8787; "
            "media-src 'self' blob: http://*.localhost:8787; "
            "style-src 'self' 'unsafe-inline'; "
            "script-src 'self' 'wasm-unsafe-eval'; "
            "connect-src 'self' ipc: http://*.localhost:8787 http://app.localhost:8787; "
            "font-src 'self' data:; "
            "frame-src 'self' blob: data:");
  EXPECT_EQ(app_config().content_security_policy, content_security_policy(build_profile()));
}

TEST(Config, PluginSettingsNameTheDeepLinkSchemeThenTheUpdater) {
  const auto settings = plugin_settings(kRelease);
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings[0].plugin, "deep-link");
  EXPECT_EQ(settings[0].value, nlohmann::json::parse(R"({"desktop": {"schemes": ["quelvo"]}})"));
  EXPECT_EQ(settings[1].plugin, "updater");
  EXPECT_EQ(settings[1].value["endpoints"], nlohmann::json::parse(R"(["https://quelvo.io/labs/desktop/latest.json"])"));
  EXPECT_EQ(settings[1].value["pubkey"], std::string(update_public_key()));
  EXPECT_EQ(updater_endpoint(kLocal), "http://localhost:8787/labs/desktop/latest.json");
}

TEST(Config, UpdateKeyIsTwoLinesOfTheSignatureSchemesPublicKeyText) {
  const std::string key(update_public_key());
  // 152 base64 characters without padding decode to 152 / 4 * 3 = 114 bytes: 56 characters, a
  // newline at index 56, 56 more from index 57, and a last newline at index 113.
  ASSERT_EQ(key.size(), 152u);
  gsize length = 0;
  // g_base64_decode returns a new buffer that g_free must release, and reports the size through
  // length; the string below is built from both, not from a terminator.
  std::unique_ptr<guchar, decltype(&g_free)> decoded(g_base64_decode(key.c_str(), &length), &g_free);
  const std::string text(reinterpret_cast<const char*>(decoded.get()), length);
  const auto newline = text.find('\n');
  ASSERT_EQ(newline, 56u);
  ASSERT_EQ(text.size(), 114u);
  EXPECT_EQ(text.back(), '\n');
  const std::string key_line = text.substr(57, 56);
  // The second line is itself base64: 56 characters give 56 / 4 * 3 = 42 bytes. Overwriting length
  // does no harm, as text already holds its own copy.
  std::unique_ptr<guchar, decltype(&g_free)> key_bytes(g_base64_decode(key_line.c_str(), &length), &g_free);
  ASSERT_EQ(length, 42u);
  EXPECT_EQ(key_bytes.get()[0], 'E');
  EXPECT_EQ(key_bytes.get()[1], 'd');
}

TEST(Config, SemanticVersions) {
  EXPECT_EQ(parse_semver("2.0.0"), (SemVer{2, 0, 0}));
  EXPECT_EQ(parse_semver("10.20.30"), (SemVer{10, 20, 30}));
  // Exactly three plain numbers are accepted. A missing part is not filled with 0, a fourth is not
  // ignored, and a leading zero, a sign or a trailing space is refused, not trimmed.
  for (const char* bad : {"", "2", "2.0", "2.0.", "2..0", "2.0.0.1", "02.0.0", "2.0.x", "-1.0.0", "2.0.0 "}) {
    EXPECT_FALSE(parse_semver(bad).has_value()) << bad;
  }
  const PackageInfo info = package_info();
  EXPECT_EQ(info.name, "qUELVo Zintu");
  EXPECT_EQ(info.version, (SemVer{2, 0, 0}));
  EXPECT_EQ(info.description, "qUELVo Desktop 1.0");
  EXPECT_EQ(info.package_name, "quelvo-desktop");
}

TEST(Config, TheOneWindowIsMain) {
  const AppConfig config = app_config();
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowConfig& main = config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "qUELVo Desktop");
  EXPECT_EQ(std::make_pair(main.width, main.height), std::make_pair(1360, 900));
  EXPECT_EQ(std::make_pair(main.min_width, main.min_height), std::make_pair(900, 600));
  EXPECT_TRUE(main.resizable && main.decorations && main.visible && main.focus && main.file_drop);
  EXPECT_FALSE(main.center || main.maximized || main.fullscreen || main.transparent || main.always_on_top);
  EXPECT_EQ(config.identifier, "io.quelvo.desktop");
  EXPECT_EQ(config.packaging_icons.front(), "icons/32x32.png");
  EXPECT_EQ(config.plugin_settings.size(), 2u);
  EXPECT_FALSE(config.inject_global_framework_object);
}

TEST(Config, OnlyTheReleaseProfileUsesTheBareStorageNames) {
  const ServiceProfile staging{"staging", "https", 443, "quelvo.dev", "app.quelvo.dev"};
  for (const auto& [profile, service] : {std::pair{kRelease, "io.quelvo.desktop"}, std::pair{kLocal, "io.quelvo.desktop.local"},
                                         std::pair{staging, "io.quelvo.desktop.staging"}}) {
    // Both ways to the name must agree: for kLocal, secret_service_name and the identifier plus
    // its suffix each give io.quelvo.desktop.local. If they drifted apart, secrets and web data
    // would be filed under different names.
    EXPECT_EQ(secret_service_name(profile), service) << profile.name;
    EXPECT_EQ(std::string(kIdentifier) + storage_suffix(profile), service) << profile.name;
  }
  // The built profile's suffix is what the web data folders get.
  EXPECT_EQ(app_config().storage_suffix, storage_suffix(build_profile()));
}

// Each profile is one copy of itself on the session bus, beside the other profiles' copies; the
// release profile keeps the name installed copies already use.
TEST(Config, EachProfileHasItsOwnSingleInstanceName) {
  // D-Bus rules explain the odd rows. Interface names and object paths allow no hyphen, so
  // staging-2 becomes staging_2; a bus or interface name element can't begin with a digit, so 2nd
  // becomes _2nd; an element can't be empty, so an empty profile name becomes a lone underscore.
  struct Row {
    ServiceProfile profile;
    const char* identifier;
  } rows[] = {
      {kRelease, "io.quelvo.desktop"},
      {kLocal, "io.quelvo.desktop.local"},
      {{"staging-2", "https", 443, "quelvo.dev", "app.quelvo.dev"}, "io.quelvo.desktop.staging_2"},
      {{"2nd", "https", 443, "quelvo.dev", "app.quelvo.dev"}, "io.quelvo.desktop._2nd"},
      {{"", "https", 443, "quelvo.dev", "app.quelvo.dev"}, "io.quelvo.desktop._"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.profile.name);
    const auto identifier = single_instance_identifier(row.profile);
    EXPECT_EQ(identifier, row.identifier);
    const auto names = plugins::single_instance_names(identifier);
    // GLib's own validators judge the derived names. Unique names, which start with a colon, are
    // assigned by the bus and can't be requested, hence the second condition.
    EXPECT_TRUE(g_dbus_is_name(names.bus_name.c_str()) && !g_dbus_is_unique_name(names.bus_name.c_str()));
    EXPECT_TRUE(g_dbus_is_interface_name(names.interface.c_str()));
    EXPECT_TRUE(g_variant_is_object_path(names.object_path.c_str()));
  }
  EXPECT_EQ(plugins::single_instance_names(single_instance_identifier(kRelease)).bus_name, "io.quelvo.desktop.SingleInstance");
  EXPECT_NE(plugins::single_instance_names(single_instance_identifier(kLocal)).bus_name,
            plugins::single_instance_names(single_instance_identifier(kRelease)).bus_name);
}

TEST(Icon, DefaultWindowIconIsTheMarkAt32Pixels) {
  const WindowIcon icon = default_window_icon();
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  // 32 * 32 pixels of 4 bytes each make 4096. The asserts come first because the pixel lookups
  // below index into this buffer unchecked.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  const auto rgba = icon::render_mark(32);
  EXPECT_TRUE(std::equal(rgba.begin(), rgba.end(), icon.rgba.begin()));
  // Rows run from the top with four bytes per pixel, so pixel(16, 3) starts at (3 * 32 + 16) * 4 =
  // 448; offsets 0 to 3 from there are red, green, blue and alpha.
  auto pixel = [&](int x, int y) { return &icon.rgba[(y * 32 + x) * 4]; };
  // Corners are the near-black ground, the top of the circle outline is cyan, all opaque.
  EXPECT_LT(pixel(0, 0)[0] + pixel(0, 0)[1] + pixel(0, 0)[2], 60);
  EXPECT_GT(pixel(16, 3)[2], 200);
  EXPECT_GT(pixel(16, 3)[1], 180);
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) ASSERT_EQ(icon.rgba[i], 255);
}

TEST(Icon, PngCarriesTheImage) {
  const auto rgba = icon::render_mark(16);
  const auto png = icon::encode_png(16, 16, rgba);
  // The 8-byte signature and the 25-byte IHDR chunk take 33 bytes, so a longer result keeps every
  // fixed offset below in range.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  // Width fills bytes 16 to 19 and height 20 to 23, so the last byte of each holds the whole value
  // for a size as small as 16.
  EXPECT_EQ(png[19], 16);  // width, big-endian
  EXPECT_EQ(png[23], 16);  // height
  EXPECT_EQ(png[24], 8);   // bits per channel
  EXPECT_EQ(png[25], 6);   // RGBA
  // A PNG ends with a chunk that has no data: 4 length bytes, the type, then a 4-byte checksum,
  // which puts the type 8 bytes before the end.
  EXPECT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND");
}

}  // namespace
}  // namespace quelvo::config
