#pragma once
// What leaves the app for the desktop, and how: the shell plugin's "open" and the navigation
// policy (links and window.open leaving the app) share one rule and one launch path.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace quelvo::framework {

// The one rule for URLs handed to the desktop: http and https with a host, mailto and tel with
// an address. Everything else (file:, javascript:, custom schemes, text with spaces or control
// characters) is refused; the error says why.
Status check_openable_url(std::string_view url);
inline bool is_openable_url(std::string_view url) { return check_openable_url(url).ok(); }

// The programs tried, in order, when the desktop has no default handler for a URL: xdg-open,
// then each command of `browser_variable` (the BROWSER variable: commands separated by ":",
// "%s" standing for the URL, which is appended otherwise), then x-www-browser. The URL is
// always one argument of its own, never shell text.
std::vector<std::vector<std::string>> fallback_launchers(std::string_view url, std::string_view browser_variable);

// The text the page sees when nothing could open the URL.
inline constexpr const char* kNoBrowserText = "no web browser could be opened on this desktop";

// Opens `url` with the desktop's default handler and, when that fails, with the fallbacks
// above. `done` runs once on the main thread with the outcome. A fallback that ends with a
// failure status is followed by the next one; one still running after a short while counts
// as opened (some browsers stay in the foreground). Main thread only.
void open_in_system_browser(const std::string& url, std::function<void(Status)> done);

}  // namespace quelvo::framework
