#pragma once
// What the plugins of this library and the command dispatcher share for the life of the
// application: the file-system run-time scope (widened by allow_file) and the table of
// resource handles. File reads check paths against the application's authority (AppHandle).
#include <memory>
#include <string>

#include "framework/plugin.hpp"
#include "framework/plugins/core/resource_table.hpp"
#include "framework/plugins/fs/scope.hpp"

namespace quelvo::plugins {

// The running application, known once the plugins are set up (the "app" core group fills it).
struct AppSlot {
  framework::AppHandle* app = nullptr;
};

struct PluginServices {
  std::shared_ptr<fs::RuntimeScope> file_scope = std::make_shared<fs::RuntimeScope>();
  std::shared_ptr<ResourceTable> resources = std::make_shared<ResourceTable>();
  std::shared_ptr<AppSlot> app = std::make_shared<AppSlot>();
};

framework::PluginPtr make_shell_plugin();
framework::PluginPtr make_dialog_plugin();
framework::PluginPtr make_fs_plugin(PluginServices services);
framework::PluginPtr make_os_plugin();
framework::PluginPtr make_store_plugin(PluginServices services);
framework::PluginPtr make_updater_plugin();

// The framework's core groups "path", "app", "window", "webview" (its queries; creating webview
// windows is the framework's), "image", "resources", "menu", "tray".
std::vector<framework::PluginPtr> make_core_plugins(PluginServices services);

}  // namespace quelvo::plugins
