#pragma once
// The navigation policy: no frame leaves the app origin for the web; links to the web and to
// mail that the user follows open in the system browser; no pop-up windows.
#include <string_view>

namespace quelvo::framework {

struct NavigationRequest {
  std::string_view uri;
  bool new_window = false;      // window.open or target="_blank"
  bool user_initiated = false;  // a followed link or another user gesture
};

enum class NavigationDecision { Allow, OpenExternally, Refuse };

// The webview does not say which frame navigates, so the rule holds for every frame: app pages
// and in-page documents (srcdoc, blob:, data:) load in place; a web or mail link the user
// followed goes to the system browser; everything else (scripted redirects to the web, other
// schemes, pop-ups) is refused.
NavigationDecision decide_navigation(const NavigationRequest& request, std::string_view app_origin);

// Permission requests (microphone and other media capture) are granted to the app origin only.
bool grant_media_capture(std::string_view requesting_origin, std::string_view app_origin);

}  // namespace quelvo::framework
