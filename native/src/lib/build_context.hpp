#pragma once
// Turns the compiled-in configuration, access grant and embedded assets into the framework's
// application context.
#include "config/app_config.hpp"
#include "framework/app/app.hpp"
#include "framework/assets/asset_store.hpp"
#include "framework/plugins/fs/scope.hpp"

#include <memory>

namespace quelvo_desktop_lib {

// `file_scope` is the run-time scope the file-system plugin checks (widened by allow_file); local
// files read through the app origin are checked against it too.
quelvo::framework::Context build_context(quelvo::assets::AssetStore store,
                                         std::shared_ptr<const quelvo::plugins::fs::RuntimeScope> file_scope);

// The framework's window record for a configured window.
quelvo::framework::WindowConfig to_framework_window(const quelvo::config::WindowConfig& window);

}  // namespace quelvo_desktop_lib
