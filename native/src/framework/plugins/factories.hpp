#pragma once
// Constructors of the framework's plugins, registered by the library in a fixed order.
//
// single_instance and deep_link live in this folder beside this header; the others
// (shell, dialog, fs, os, store, updater and the core groups path, app, window, image,
// resources, menu, tray) are built by the quelvo_commands library.
#include <functional>
#include <string>
#include <vector>

#include "framework/plugin.hpp"

namespace quelvo::plugins {

// Called in the running copy for every later start: its argument list (program path first)
// and working directory. Runs on the main thread.
using SecondInstanceCallback =
    std::function<void(framework::AppHandle&, std::vector<std::string> argv, std::string cwd)>;

framework::PluginPtr make_single_instance_plugin(SecondInstanceCallback on_second_instance);
framework::PluginPtr make_deep_link_plugin();

framework::PluginPtr make_shell_plugin();
framework::PluginPtr make_dialog_plugin();
framework::PluginPtr make_fs_plugin();
framework::PluginPtr make_os_plugin();
framework::PluginPtr make_store_plugin();
framework::PluginPtr make_updater_plugin();

// The framework's own core groups implemented by quelvo_commands:
// "path", "app", "window", "image", "resources", "menu", "tray".
std::vector<framework::PluginPtr> make_core_plugins();

}  // namespace quelvo::plugins
