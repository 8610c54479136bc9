#include "framework/system_browser.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>

#include "framework/gobject_ptr.hpp"

namespace quelvo::framework {

namespace {

std::string lower_scheme(std::string_view uri) {
  auto colon = uri.find(':');
  if (colon == std::string_view::npos) return {};
  std::string scheme(uri.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme;
}

}  // namespace

bool is_external_link(std::string_view uri) {
  const auto scheme = lower_scheme(uri);
  if (scheme == "mailto") return uri.size() > 7;
  if (scheme == "http" || scheme == "https") return uri.substr(scheme.size()).starts_with("://") && uri.size() > scheme.size() + 3;
  return false;
}

Status open_in_system_browser(const std::string& uri) {
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) {
    GErrorPtr error(raw);
    return Error{error ? error->message : "unable to open " + uri};
  }
  return ok_status();
}

}  // namespace quelvo::framework
