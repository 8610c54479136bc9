#pragma once
// Small helpers shared by the plugin operations of this library: answering from a Result, the
// `options` argument, and the fixed texts of unsupported operations. Arguments are read with
// framework/ipc_args.hpp.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/ipc.hpp"
#include "framework/ipc_args.hpp"
#include "framework/plugin.hpp"
#include "framework/result.hpp"

namespace quelvo::plugins {

using Json = nlohmann::ordered_json;

// "<group>:<operation> is not supported in qUELVo Desktop".
std::string not_supported_message(std::string_view key);

// Registers an operation that always rejects with not_supported_message.
void add_unsupported(framework::OperationRegistrar& ops, std::string_view group, std::string operation);

using ipc::answer;

// Registers each named operation of a table; an operation answers with what it returns for the
// plugin's shared `context` and the request.
template <typename Context, typename Run, std::size_t N>
void add_operations(framework::OperationRegistrar& ops, const std::shared_ptr<Context>& context,
                    const std::pair<const char*, Run> (&operations)[N]) {
  for (const auto& [name, run] : operations)
    ops.add(name, [context, run = run](const ipc::Request& request, ipc::Responder responder) {
      answer(responder, run(*context, request));
    });
}

// The `options` object, or an empty object when absent or null.
Result<nlohmann::json> options_arg(const ipc::Request& request);

}  // namespace quelvo::plugins
