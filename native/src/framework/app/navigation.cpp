/*
 * Decides where a URL may go by tests in a fixed order, the first match winning, and draws on the
 * window's gesture allowance only for a URL bound for the system browser.
 */
#include "framework/app/navigation.hpp"

#include "framework/app/bridge_protocol.hpp"
#include "framework/system_browser.hpp"

namespace quelvo::framework {

namespace {

bool is_subframe_document(std::string_view uri) {
  return uri == "about:srcdoc" || uri.starts_with("blob:") || uri.starts_with("data:");
}

}  // namespace

NavigationDecision decide_navigation(const NavigationRequest& request, std::string_view app_origin) {
  // Comes before the new-window test, so a followed link with target="_blank" reaches the browser
  // instead of being refused.
  if (is_openable_url(request.uri))
    return request.user_gesture ? NavigationDecision::OpenExternally : NavigationDecision::Refuse;
  if (request.new_window) return NavigationDecision::Refuse;
  if (is_app_origin_page(request.uri, app_origin)) return NavigationDecision::Allow;
  if (request.frame != FrameScope::Main && is_subframe_document(request.uri)) return NavigationDecision::Allow;
  return NavigationDecision::Refuse;
}

NavigationDecision decide_outbound(const NavigationRequest& request, std::string_view app_origin,
                                   GestureAllowance& allowance) {
  const auto decision = decide_navigation(request, app_origin);
  if (decision != NavigationDecision::OpenExternally) return decision;
  // With two window.open calls in one click handler, the first take() succeeds and the second
  // finds nothing, which gives RefuseNoGesture.
  return allowance.take() ? decision : NavigationDecision::RefuseNoGesture;
}

bool grant_media_capture(const MediaRequest& request, std::string_view app_origin) {
  // A request for audio and video together is refused whole, not cut down to audio.
  return request.origin == app_origin && request.audio && !request.video && !request.display;
}

}  // namespace quelvo::framework
