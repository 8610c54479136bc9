#pragma once
// What leaves the app for the desktop, and how: the shell plugin's "open" and the navigation
// policy (links and window.open leaving the app) share one rule and one launch path.
#include <cstdint>
#include <functional>
#include <optional>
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

// How long a launched browser is watched before it counts as having taken the URL: some stay in
// the foreground for good, while one that hands the URL to a copy already running ends sooner.
inline constexpr std::uint64_t kLaunchWindowMs = 2000;

// Whether a launched browser took the URL, from its wait status when it ended `elapsed_ms` after
// its launch (none: it was still running then). Ending with success, or running past the window,
// counts as opened; ending within the window with a failure status or by a signal (a browser
// that refuses to run as root, say) does not, and the error says how it ended.
Status judge_launch(std::optional<int> wait_status, std::uint64_t elapsed_ms);

// Opens `url` with the desktop's default handler and, when the desktop has none or it cannot be
// started, with the fallbacks above. `done` runs once on the main thread with the outcome; a
// launched program is watched without blocking, and judged by judge_launch. A default handler
// that fails at once fails the call (the fallbacks would mostly start the same browser again);
// a fallback that fails is followed by the next one. Main thread only.
void open_in_system_browser(const std::string& url, std::function<void(Status)> done);

}  // namespace quelvo::framework
