#include "framework/plugins/core/operation_support.hpp"

#include "framework/ipc_args.hpp"

namespace quelvo::plugins {

std::string not_supported_message(std::string_view key) {
  return std::string(key) + " is not supported in qUELVo Desktop";
}

void add_unsupported(framework::OperationRegistrar& ops, std::string_view group, std::string operation) {
  const std::string key = std::string(group) + ":" + operation;
  ops.add(std::move(operation),
          [key](const ipc::Request&, ipc::Responder responder) { responder.reject(not_supported_message(key)); });
}

Result<std::string> string_arg(const ipc::Request& request, std::string_view key) {
  return ipc::arg<std::string>(request, key);
}

Result<std::optional<std::string>> optional_string_arg(const ipc::Request& request, std::string_view key) {
  return ipc::optional_arg<std::string>(request, key);
}

Result<bool> optional_bool_arg(const nlohmann::json& object, const ipc::Request& request, std::string_view key,
                               bool fallback) {
  if (!object.is_object()) return fallback;
  auto value = ipc::optional_arg<bool>(object, request.command, key);
  if (!value) return Error{value.error()};
  return value.value().value_or(fallback);
}

Result<std::uint32_t> resource_id_arg(const ipc::Request& request, std::string_view key) {
  return ipc::arg<std::uint32_t>(request, key);
}

Result<double> number_arg(const ipc::Request& request, std::string_view key) {
  return ipc::arg<double>(request, key);
}

Result<std::vector<std::string>> string_list_arg(const ipc::Request& request, std::string_view key) {
  return ipc::arg<std::vector<std::string>>(request, key);
}

Result<std::vector<std::uint8_t>> byte_list_arg(const ipc::Request& request, std::string_view key) {
  return ipc::arg<std::vector<std::uint8_t>>(request, key);
}

Result<nlohmann::json> options_arg(const ipc::Request& request) {
  auto value = ipc::optional_arg<nlohmann::json>(request, "options");
  if (!value) return Error{value.error()};
  return value.value().value_or(nlohmann::json::object());
}

}  // namespace quelvo::plugins
