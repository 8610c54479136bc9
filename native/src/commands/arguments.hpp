#pragma once
// Taking a command's arguments out of the page's JSON object, by key.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/result.hpp"

namespace quelvo::commands {

// The text the page sees when a command name matches none of ours.
std::string command_not_found_message(std::string_view command);

// The text the page sees when an argument is missing or of the wrong type; names the
// argument key and the command and gives the reason.
std::string invalid_arguments_message(std::string_view command, std::string_view key,
                                      std::string_view reason);

// A JSON string argument. Keys the command does not name are ignored elsewhere.
Result<std::string> take_string(const nlohmann::json& args, std::string_view command,
                                std::string_view key);

// A JSON object argument (for example the `req` of an HTTP request).
Result<nlohmann::json> take_object(const nlohmann::json& args, std::string_view command,
                                   std::string_view key);

// "a string", "a number", ... as the JSON reader would name what it found.
std::string_view json_kind(const nlohmann::json& value);

}  // namespace quelvo::commands
