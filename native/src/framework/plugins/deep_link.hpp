#pragma once
// The deep-link plugin's pure rules: which schemes it reports and which argument lists carry a link.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quelvo::plugins {

// Event announcing a new deep link; payload: a list of one URL.
inline constexpr const char* kNewUrlEvent = "deep-link://new-url";

// The desktop schemes of the plugin settings {"desktop": {"schemes": [...]}}.
std::vector<std::string> deep_link_schemes(const nlohmann::json& settings);

// The link of an argument list (program path first): present only when exactly one argument
// follows the program path and it is a URL of one of `schemes`.
std::optional<std::string> deep_link_from_args(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& schemes);

}  // namespace quelvo::plugins
