#pragma once
// Constructors of the framework's plugins, registered by the library in a fixed order.
//
// single_instance and deep_link live in this folder beside this header; the others (shell,
// dialog, fs, os, store, updater and the core groups path, app, window, image, resources, menu,
// tray) in their own folders below it.
#include <functional>
#include <string>
#include <vector>

#include "framework/plugin.hpp"

namespace quelvo::plugins {

// Called in the running copy for every later start: its argument list (program path first)
// and working directory. Runs on the main thread.
using SecondInstanceCallback =
    std::function<void(framework::AppHandle&, std::vector<std::string> argv, std::string cwd)>;

// Hands a later start's argument list to the deep-link plugin before the callback runs.
using DeepLinkArgsHandler = std::function<void(const std::vector<std::string>& argv)>;

struct DeepLinkPlugin {
  framework::PluginPtr plugin;
  DeepLinkArgsHandler handle_args;  // valid while the plugin lives
};

// Called once while the plugin is set up, before any window exists, when this copy is the one
// that runs (it owns the name, or runs as the only copy without it); never in a copy that hands
// its start over to a running one.
using SoleCopyCallback = std::function<void()>;

// The plugin owns the session-bus name "<identifier>.SingleInstance".
framework::PluginPtr make_single_instance_plugin(std::string identifier, SecondInstanceCallback on_second_instance,
                                                 DeepLinkArgsHandler deep_link, SoleCopyCallback on_sole_copy = {});
DeepLinkPlugin make_deep_link_plugin();

// The other plugins (shell, dialog, fs, os, store, updater) and the core groups are declared in
// framework/plugins/core/services.hpp; fs, store and the core groups share PluginServices.

}  // namespace quelvo::plugins
