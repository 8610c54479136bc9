/*
 * Compares the operations that the plugins register with the list of granted keys, then checks the
 * answers of several groups. Plugins are created from a PluginServices value and moved into a
 * harness, which calls operations by name. A refused call carries its error text in the same value
 * field as a normal answer.
 */
#include <gtest/gtest.h>

#include <set>

#include "framework/authority/grant.hpp"
#include "plugins_app_dirs_fixture.hpp"
#include "plugins_test_support.hpp"

namespace quelvo::plugins {
namespace {

using nlohmann::json;
using testing::PluginHarness;

TEST(CoreGroups, UnsupportedGroupsSaySoAndOthersAnswer) {
  PluginServices services;
  auto core = make_core_plugins(services);
  ASSERT_EQ(core.size(), 8u);
  std::vector<std::string> names;
  for (const auto& plugin : core) names.push_back(plugin->name());
  // The order matters as well as the names, because tests pick plugins from this list by position.
  EXPECT_EQ(names, (std::vector<std::string>{"path", "app", "window", "webview", "image", "resources", "menu", "tray"}));

  // Every operation registered by the core groups and the plugins is a granted key, and every
  // granted key of these groups has an operation.
  std::set<std::string> registered;
  auto collect = [&](framework::PluginPtr plugin) {
    // The name has to be read before the plugin is moved into the harness.
    const auto group = plugin->name();
    PluginHarness harness(std::move(plugin));
    for (const auto& name : harness.names()) registered.insert(group + ":" + name);
  };
  // A second list is made here because collecting uses the plugins up, and core is still needed
  // for the menu check below.
  for (auto& plugin : make_core_plugins(services)) collect(std::move(plugin));
  collect(make_shell_plugin());
  collect(make_dialog_plugin());
  collect(make_fs_plugin(services));
  collect(make_os_plugin());
  collect(make_store_plugin(services));
  collect(make_updater_plugin());
  std::set<std::string> expected;
  for (auto key : authority::granted_keys()) {
    auto group = std::string(authority::group_of(key));
    // Events, deep links and webview-window creation belong to the framework itself; the two
    // fs scope keys name no operation.
    if (group == "event" || group == "deep-link" || key == "webview:create-webview-window") continue;
    if (key == "fs:scope-app" || key == "fs:scope-app-recursive") continue;
    expected.insert(std::string(key));
  }
  // Comparing whole sets catches both directions: an operation nobody can be granted, and a
  // granted key that no plugin answers.
  EXPECT_EQ(registered, expected);

  PluginHarness menu(std::move(core[6]));
  // Unsupported operations are still registered, so a caller gets a clear refusal that names the
  // operation.
  EXPECT_EQ(menu.call("new").value, "menu:new is not supported in qUELVo Desktop");
  PluginHarness updater(make_updater_plugin());
  EXPECT_EQ(updater.call("install").value, "updater:install is not supported in qUELVo Desktop");
  EXPECT_EQ(updater.call("download-and-install").value,
            "updater:download-and-install is not supported in qUELVo Desktop");
}

TEST(CoreGroups, TruthfulQueries) {
  PluginServices services;
  auto core = make_core_plugins(services);
  PluginHarness path(std::move(core[0]));
  PluginHarness app(std::move(core[1]));
  PluginHarness os(make_os_plugin());
  EXPECT_EQ(app.call("identifier").value, "io.quelvo.desktop");
  EXPECT_EQ(app.call("name").value, "qUELVo Zintu");
  EXPECT_EQ(app.call("version").value, "2.0.0");
  // An absent value is reported as JSON null, not as an empty string or an error.
  EXPECT_EQ(app.call("bundle-type").value, nullptr);
  // These expectations hold for a 64-bit x86 Linux build; another target would need other values.
  EXPECT_EQ(os.call("arch").value, "x86_64");
  EXPECT_EQ(os.call("family").value, "unix");
  EXPECT_EQ(os.call("platform").value, "linux");
  EXPECT_EQ(os.call("os-type").value, "linux");
  EXPECT_EQ(os.call("exe-extension").value, "");
  EXPECT_TRUE(os.call("version").value.is_string());
  ::setenv("LC_ALL", "fr_CA.UTF-8", 1);
  // The encoding suffix is dropped and the underscore becomes a hyphen, so fr_CA.UTF-8 turns into
  // fr-CA.
  EXPECT_EQ(os.call("locale").value, "fr-CA");
  ::unsetenv("LC_ALL");
  EXPECT_EQ(path.call("join", {{"paths", {"/a", "b", "../c"}}}).value, "/a/c");
  // One element that is not a string fails the whole call.
  EXPECT_FALSE(path.call("join", {{"paths", {"/a", 1}}}).ok);
  ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
  // The variable was set after the plugin was created, so the directory cannot have been fixed at
  // construction.
  EXPECT_EQ(path.call("resolve-directory", {{"directory", "appData"}, {"path", "x.json"}}).value,
            "/xdg/data/io.quelvo.desktop/x.json");
  // The window group acts on a window it can find; the stand-in app has none.
  PluginHarness window(std::move(core[2]));
  // With no label given, the window looked for is "main".
  EXPECT_EQ(window.call("is-visible").value, "no window with label main");
  EXPECT_EQ(window.call("get-all-windows").value, json::array({"main"}));
}

}  // namespace
}  // namespace quelvo::plugins
