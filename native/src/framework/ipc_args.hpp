#pragma once
// Reading the arguments of a page request by key: one reader for the application's commands,
// the plugin operations and the framework's own operations.
//
//   auto path = arg<std::string>(request, "path");            // required
//   auto ext = optional_arg<std::string>(request, "ext");      // absent or null: nullopt
//
// A missing key or a value of the wrong type is an Error whose text names the command, the key
// and the reason: "invalid arguments for command kv_get: argument key: missing required key key".
// Accepted types: std::string, bool, double (a finite number), std::uint64_t (an unsigned
// integer), std::uint32_t (a resource id), nlohmann::json (an object), std::vector<std::string>
// and std::vector<std::uint8_t> (integers 0..255).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/ipc.hpp"
#include "framework/result.hpp"

namespace quelvo::ipc {

// "invalid arguments for command <command>: argument <key>: <reason>".
std::string invalid_arguments_message(std::string_view command, std::string_view key, std::string_view reason);

// "command <command> not found".
std::string command_not_found_message(std::string_view command);

// "a string", "a number", ... as the JSON reader would name what it found.
std::string_view json_kind(const nlohmann::json& value);

// The value as a T, or the reason it is not one ("invalid type: a number, expected a string").
template <typename T>
Result<T> read_arg(const nlohmann::json& value);

template <> Result<std::string> read_arg(const nlohmann::json& value);
template <> Result<bool> read_arg(const nlohmann::json& value);
template <> Result<double> read_arg(const nlohmann::json& value);
template <> Result<std::uint64_t> read_arg(const nlohmann::json& value);
template <> Result<std::uint32_t> read_arg(const nlohmann::json& value);
template <> Result<nlohmann::json> read_arg(const nlohmann::json& value);
template <> Result<std::vector<std::string>> read_arg(const nlohmann::json& value);
template <> Result<std::vector<std::uint8_t>> read_arg(const nlohmann::json& value);

namespace detail {
// The member `key` of `args`; null when absent; an error when `args` is not an object.
Result<const nlohmann::json*> find_arg(const nlohmann::json& args, std::string_view command, std::string_view key);
}  // namespace detail

// The member `key` of the object `args` (the arguments of `command`, or an object inside them).
template <typename T>
Result<T> arg(const nlohmann::json& args, std::string_view command, std::string_view key) {
  const auto* found = QUELVO_TRY(detail::find_arg(args, command, key));
  if (!found) return Error{invalid_arguments_message(command, key, "missing required key " + std::string(key))};
  auto value = read_arg<T>(*found);
  if (!value) return Error{invalid_arguments_message(command, key, value.error())};
  return value;
}

// As arg, but an absent or null member is nullopt.
template <typename T>
Result<std::optional<T>> optional_arg(const nlohmann::json& args, std::string_view command, std::string_view key) {
  const auto* found = QUELVO_TRY(detail::find_arg(args, command, key));
  if (!found || found->is_null()) return std::optional<T>{};
  auto value = read_arg<T>(*found);
  if (!value) return Error{invalid_arguments_message(command, key, value.error())};
  return std::optional<T>(std::move(value.value()));
}

template <typename T>
Result<T> arg(const Request& request, std::string_view key) {
  return arg<T>(request.args, request.command, key);
}

template <typename T>
Result<std::optional<T>> optional_arg(const Request& request, std::string_view key) {
  return optional_arg<T>(request.args, request.command, key);
}

// As arg<std::string>, but the text is moved out of the request (which is left without it):
// for arguments too big to copy.
Result<std::string> take_string_arg(Request& request, std::string_view key);

}  // namespace quelvo::ipc
