/*
 * Turns a page's command name into a call: plugin commands pass the access check and are looked up
 * by key, other names go to the application's handler, and the responder moves along to whichever
 * answers.
 */
#include "framework/app/operation_table.hpp"

#include <cstdio>
#include <exception>
#include <utility>

namespace quelvo::framework {

void OperationTable::Registrar::add(std::string operation, Operation op) {
  // Adding the same operation to a group again replaces the earlier one.
  table_.operations_[group_ + ":" + operation] = std::move(op);
}

void OperationTable::dispatch(ipc::Request request, ipc::Responder responder, const AccessCheck& access,
                              const CommandHandler& commands) const {
  // Copied because the request is moved away before the catch block needs the name.
  const auto command = request.command;
  try {
    route(std::move(request), std::move(responder), access, commands);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qUELVo Desktop: %s failed: %s\n", command.c_str(), e.what());
  }
}

void OperationTable::route(ipc::Request request, ipc::Responder responder, const AccessCheck& access,
                           const CommandHandler& commands) const {
  const auto name = parse_plugin_command(request.command);
  if (!name) {
    // A malformed plugin name is refused here, so it does not fall through to the application's
    // commands.
    if (request.command.starts_with("plugin:")) return responder.reject("unknown command " + request.command);
    if (!commands) return responder.reject("command " + request.command + " not found");
    return commands(std::move(request), std::move(responder));
  }
  const auto key = name->key();
  // Asked before the lookup, so a refused page gets the refusal whether or not the operation
  // exists.
  if (access) {
    if (auto refusal = access(key, request.window_label, request.origin)) return responder.reject(*refusal);
  }
  const auto op = operations_.find(key);
  if (op == operations_.end()) return responder.reject(key + " is not supported");
  op->second(std::move(request), std::move(responder));
}

}  // namespace quelvo::framework
