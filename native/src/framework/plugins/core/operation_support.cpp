/*
 * Supplies the rejection shared by operations that this desktop does not offer, and reads the
 * `options` argument with an empty object as its default.
 */
#include "framework/plugins/core/operation_support.hpp"

#include "framework/ipc_args.hpp"

namespace quelvo::plugins {

std::string not_supported_message(std::string_view key) {
  return std::string(key) + " is not supported in qUELVo Desktop";
}

void add_unsupported(framework::OperationRegistrar& ops, std::string_view group, std::string operation) {
  // Built before `operation` is moved into the registrar, and kept by the lambda for its message.
  const std::string key = std::string(group) + ":" + operation;
  ops.add(std::move(operation),
          [key](const ipc::Request&, ipc::Responder responder) { responder.reject(not_supported_message(key)); });
}

Result<nlohmann::json> options_arg(const ipc::Request& request) {
  auto value = QUELVO_TRY(ipc::optional_arg<nlohmann::json>(request, "options"));
  return value.value_or(nlohmann::json::object());
}

}  // namespace quelvo::plugins
