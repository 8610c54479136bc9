/*
 * Splits a plugin command into its group and operation, and words the refusal of a command from a
 * foreign sender.
 */
#include "framework/plugin.hpp"

namespace quelvo::framework {

std::string not_allowed_text(std::string_view command) {
  return std::string(command) + " not allowed: the request did not come from the application's page";
}

std::optional<OperationName> parse_plugin_command(std::string_view command) {
  constexpr std::string_view prefix = "plugin:";
  if (!command.starts_with(prefix)) return std::nullopt;
  command.remove_prefix(prefix.size());
  const auto bar = command.find('|');
  // "plugin:shell|open" gives "shell" and "open"; "plugin:|open" and "plugin:shell|" are refused.
  // Only the first bar splits, so later ones stay in the operation.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == command.size()) return std::nullopt;
  return OperationName{std::string(command.substr(0, bar)), std::string(command.substr(bar + 1))};
}

}  // namespace quelvo::framework
