#include "framework/plugins/core/operation_support.hpp"

#include <cmath>
#include <limits>

#include "commands/arguments.hpp"

namespace quelvo::plugins {

namespace {

Error wrong_type(const ipc::Request& request, std::string_view key, const nlohmann::json& value,
                 std::string_view expected) {
  return Error{commands::invalid_arguments_message(
      request.command, key,
      "invalid type: " + std::string(commands::json_kind(value)) + ", expected " + std::string(expected))};
}

Error missing(const ipc::Request& request, std::string_view key) {
  return Error{commands::invalid_arguments_message(request.command, key, "missing required key " + std::string(key))};
}

const nlohmann::json* find(const ipc::Request& request, std::string_view key) {
  if (!request.args.is_object()) return nullptr;
  auto found = request.args.find(key);
  return found == request.args.end() ? nullptr : &*found;
}

}  // namespace

std::string not_supported_message(std::string_view key) {
  return std::string(key) + " is not supported in qUELVo Desktop";
}

void add_unsupported(framework::OperationRegistrar& ops, std::string_view group, std::string operation) {
  const std::string key = std::string(group) + ":" + operation;
  ops.add(std::move(operation),
          [key](const ipc::Request&, ipc::Responder responder) { responder.reject(not_supported_message(key)); });
}

void answer(ipc::Responder& responder, Result<Json> result) {
  if (result) responder.resolve(std::move(result.value()));
  else responder.reject(result.error());
}

Result<std::string> string_arg(const ipc::Request& request, std::string_view key) {
  return commands::take_string(request.args, request.command, key);
}

Result<std::optional<std::string>> optional_string_arg(const ipc::Request& request, std::string_view key) {
  const auto* value = find(request, key);
  if (!value || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return wrong_type(request, key, *value, "a string");
  return std::optional<std::string>(value->get<std::string>());
}

Result<bool> optional_bool_arg(const nlohmann::json& object, const ipc::Request& request, std::string_view key,
                               bool fallback) {
  if (!object.is_object()) return fallback;
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return fallback;
  if (!found->is_boolean()) return wrong_type(request, key, *found, "a boolean");
  return found->get<bool>();
}

Result<std::uint32_t> resource_id_arg(const ipc::Request& request, std::string_view key) {
  const auto* value = find(request, key);
  if (!value) return missing(request, key);
  if (!value->is_number_unsigned() && !(value->is_number_integer() && value->get<std::int64_t>() >= 0))
    return wrong_type(request, key, *value, "a resource id");
  const auto id = value->get<std::uint64_t>();
  if (id > std::numeric_limits<std::uint32_t>::max()) return wrong_type(request, key, *value, "a resource id");
  return static_cast<std::uint32_t>(id);
}

Result<double> number_arg(const ipc::Request& request, std::string_view key) {
  const auto* value = find(request, key);
  if (!value) return missing(request, key);
  if (!value->is_number()) return wrong_type(request, key, *value, "a number");
  const double number = value->get<double>();
  if (!std::isfinite(number)) return wrong_type(request, key, *value, "a finite number");
  return number;
}

Result<std::vector<std::string>> string_list_arg(const ipc::Request& request, std::string_view key) {
  const auto* value = find(request, key);
  if (!value) return missing(request, key);
  if (!value->is_array()) return wrong_type(request, key, *value, "an array of strings");
  std::vector<std::string> items;
  for (const auto& item : *value) {
    if (!item.is_string()) return wrong_type(request, key, item, "an array of strings");
    items.push_back(item.get<std::string>());
  }
  return items;
}

Result<std::vector<std::uint8_t>> byte_list_arg(const ipc::Request& request, std::string_view key) {
  const auto* value = find(request, key);
  if (!value) return missing(request, key);
  if (!value->is_array()) return wrong_type(request, key, *value, "an array of bytes");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value->size());
  for (const auto& item : *value) {
    if (!item.is_number_integer() || item.get<std::int64_t>() < 0 || item.get<std::int64_t>() > 255)
      return wrong_type(request, key, item, "an array of bytes");
    bytes.push_back(static_cast<std::uint8_t>(item.get<std::int64_t>()));
  }
  return bytes;
}

Result<nlohmann::json> options_arg(const ipc::Request& request) {
  const auto* value = find(request, "options");
  if (!value || value->is_null()) return nlohmann::json::object();
  if (!value->is_object()) return wrong_type(request, "options", *value, "an object");
  return *value;
}

}  // namespace quelvo::plugins
