/*
 * Turns the JSON options for a new window into a WindowConfig, or into an Error at the first value
 * that fails its check. parse_window_options drives the work: label first, then URL, then sizes,
 * with the helpers here judging one value each. No state is kept between calls, and a config that
 * fails halfway is dropped.
 */
#include "framework/app/window_options.hpp"

#include <algorithm>
#include <cctype>

#include "framework/app/bridge_protocol.hpp"

namespace quelvo::framework {

std::string string_field(const nlohmann::json& object, const char* key, std::string fallback) {
  if (!object.is_object()) return fallback;
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool is_valid_window_label(std::string_view label) {
  // std::isalnum is undefined for negative values, so the lambda takes unsigned char; a plain char
  // holding a byte above 0x7F could be negative.
  return !label.empty() && std::all_of(label.begin(), label.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

Result<std::string> resolve_app_url(std::string_view url, std::string_view app_origin) {
  if (is_app_origin_page(url, app_origin)) return std::string(url);
  // A relative reference has no scheme before its first "/", "?" or "#".
  const auto colon = url.find(':');
  const auto delimiter = url.find_first_of("/?#");
  // "page:1" has its colon before any delimiter and counts as having a scheme, while in "/?t=a:b"
  // the "/" comes first and the colon is plain data.
  const bool has_scheme = colon != std::string_view::npos && (delimiter == std::string_view::npos || colon < delimiter);
  // "//host/x" has no scheme but names another host, so it is refused as well.
  if (has_scheme || url.starts_with("//")) return Error{"only app-origin URLs can be opened in a window: " + std::string(url)};
  std::string path(url);
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return std::string(app_origin) + path;
}

namespace {

Result<int> dimension(const nlohmann::json& options, const char* name, int fallback) {
  const auto it = options.find(name);
  if (it == options.end() || it->is_null()) return fallback;
  // The range check comes before the cast because converting a double that does not fit in int is
  // undefined. Fractions are cut off: 800.9 gives 800.
  if (!it->is_number() || it->get<double>() < 0 || it->get<double>() > 100000)
    return Error{std::string("invalid window option ") + name};
  return static_cast<int>(it->get<double>());
}

}  // namespace

Result<WindowConfig> parse_window_options(const nlohmann::json& options, std::string_view app_origin) {
  if (!options.is_object()) return Error{"window options must be an object"};
  WindowConfig config;
  const auto label = string_field(options, "label");
  if (!is_valid_window_label(label)) return Error{"invalid window label: " + label};
  config.label = label;
  const auto url_it = options.find("url");
  // string_field would quietly turn a number here into "index.html", so a wrong type has to be
  // caught first; null and missing still mean the default page.
  if (url_it != options.end() && !url_it->is_null() && !url_it->is_string()) return Error{"invalid window option url"};
  const auto url = QUELVO_TRY(resolve_app_url(string_field(options, "url", "index.html"), app_origin));
  config.url = url;
  config.title = string_field(options, "title");
  for (auto [name, field] : {std::pair{"width", &config.width}, std::pair{"height", &config.height},
                             std::pair{"minWidth", &config.min_width}, std::pair{"minHeight", &config.min_height}}) {
    // The field's current value is the fallback, so an absent option writes the default back.
    const auto value = QUELVO_TRY(dimension(options, name, *field));
    *field = value;
  }
  return config;
}

std::string origin_of_uri(std::string_view uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const auto host_end = uri.find_first_of("/?#", scheme_end + 3);
  return std::string(uri.substr(0, host_end));
}

}  // namespace quelvo::framework
