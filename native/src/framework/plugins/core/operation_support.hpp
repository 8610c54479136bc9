#pragma once
// Small helpers shared by the plugin operations of this library: taking arguments, answering
// from a Result, and the fixed texts of unsupported operations.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/ipc.hpp"
#include "framework/plugin.hpp"
#include "framework/result.hpp"

namespace quelvo::plugins {

using Json = nlohmann::ordered_json;

// "<group>:<operation> is not supported in qUELVo Desktop".
std::string not_supported_message(std::string_view key);

// Registers an operation that always rejects with not_supported_message.
void add_unsupported(framework::OperationRegistrar& ops, std::string_view group, std::string operation);

using ipc::answer;

// Argument taking for operations; rejections name the operation's command and the key.
Result<std::string> string_arg(const ipc::Request& request, std::string_view key);
Result<std::optional<std::string>> optional_string_arg(const ipc::Request& request, std::string_view key);
Result<bool> optional_bool_arg(const nlohmann::json& object, const ipc::Request& request, std::string_view key,
                               bool fallback);
Result<std::uint32_t> resource_id_arg(const ipc::Request& request, std::string_view key = "rid");
Result<double> number_arg(const ipc::Request& request, std::string_view key);
Result<std::vector<std::string>> string_list_arg(const ipc::Request& request, std::string_view key);
// An array of integers 0..255.
Result<std::vector<std::uint8_t>> byte_list_arg(const ipc::Request& request, std::string_view key);
// The `options` object, or an empty object when absent or null.
Result<nlohmann::json> options_arg(const ipc::Request& request);

}  // namespace quelvo::plugins
