#include "framework/app/navigation.hpp"

#include "framework/app/bridge_protocol.hpp"
#include "framework/system_browser.hpp"

namespace quelvo::framework {

namespace {

bool is_in_page_document(std::string_view uri) {
  return uri == "about:blank" || uri == "about:srcdoc" || uri.starts_with("blob:") || uri.starts_with("data:");
}

}  // namespace

NavigationDecision decide_navigation(const NavigationRequest& request, std::string_view app_origin) {
  if (is_external_link(request.uri))
    return request.user_initiated || request.new_window ? NavigationDecision::OpenExternally : NavigationDecision::Refuse;
  if (request.new_window) return NavigationDecision::Refuse;
  if (is_app_origin_page(request.uri, app_origin) || is_in_page_document(request.uri)) return NavigationDecision::Allow;
  return NavigationDecision::Refuse;
}

bool grant_media_capture(std::string_view requesting_origin, std::string_view app_origin) {
  return requesting_origin == app_origin;
}

}  // namespace quelvo::framework
