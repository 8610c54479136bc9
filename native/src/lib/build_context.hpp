#pragma once
// Turns the compiled-in configuration, access grant and embedded assets into the framework's
// application context.
#include "config/app_config.hpp"
#include "framework/app/app.hpp"
#include "framework/assets/asset_store.hpp"

namespace quelvo_desktop_lib {

quelvo::framework::Context build_context(quelvo::assets::AssetStore store);

// The framework's window record for a configured window.
quelvo::framework::WindowConfig to_framework_window(const quelvo::config::WindowConfig& window);

}  // namespace quelvo_desktop_lib
