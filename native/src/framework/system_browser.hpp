#pragma once
// Opening URLs with the desktop's default handler: the shell plugin's "open" and the navigation
// policy (links and window.open leaving the app) share this path.
#include <string>
#include <string_view>

#include "framework/result.hpp"

namespace quelvo::framework {

// True for URLs the app hands to the system browser: http, https and mailto.
bool is_external_link(std::string_view uri);

// Launches the default handler for `uri` (g_app_info_launch_default_for_uri).
Status open_in_system_browser(const std::string& uri);

}  // namespace quelvo::framework
