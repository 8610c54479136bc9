#pragma once
// Options of a webview window created by a page, checked before any window exists.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/app/app.hpp"
#include "framework/result.hpp"

namespace quelvo::framework {

// The text at `key` of a JSON object; `fallback` when it is missing, null or not a string.
std::string string_field(const nlohmann::json& object, const char* key, std::string fallback = {});

// Labels: non-empty, letters, digits and "-", "/", ":", "_".
bool is_valid_window_label(std::string_view label);

// An app-origin path ("index.html", "/?viewer=x") or an absolute URL on the app origin becomes
// the absolute app-origin URL; any other URL is refused.
Result<std::string> resolve_app_url(std::string_view url, std::string_view app_origin);

// {"label", "url", "title", "width", "height", "minWidth", "minHeight"} -> WindowConfig with
// the URL resolved. Missing values keep WindowConfig's defaults.
Result<WindowConfig> parse_window_options(const nlohmann::json& options, std::string_view app_origin);

// The origin ("scheme://host[:port]") of an absolute URL; empty when it has none.
std::string origin_of_uri(std::string_view uri);

}  // namespace quelvo::framework
