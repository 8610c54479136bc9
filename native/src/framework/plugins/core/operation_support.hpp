#pragma once
// Small helpers shared by the plugin operations of this library: answering from a Result, the
// `options` argument, and the fixed texts of unsupported operations. Arguments are read with
// framework/ipc_args.hpp.
#include <cstdint>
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

// The `options` object, or an empty object when absent or null.
Result<nlohmann::json> options_arg(const ipc::Request& request);

}  // namespace quelvo::plugins
