/*
 * Takes one argument by key out of a command's JSON object and hands back a copy, or an error text
 * naming the command and key. Both takers share one lookup, then check the value's type
 * themselves, so a missing key and a wrong type give different reasons inside the same message
 * frame.
 */
#include "commands/arguments.hpp"

namespace quelvo::commands {

namespace {

// Finds `key` in the argument object, or says why it cannot.
Result<const nlohmann::json*> find_argument(const nlohmann::json& args, std::string_view command,
                                            std::string_view key) {
  // The JSON library's find gives end() on a non-object, so without this check an array would be
  // reported as a missing key.
  if (!args.is_object())
    return Error{invalid_arguments_message(command, key,
                                           "the arguments are " + std::string(json_kind(args)) +
                                               ", expected an object")};
  auto found = args.find(key);
  // A key present with a null value counts as found; the takers then refuse it by type.
  if (found == args.end())
    return Error{invalid_arguments_message(command, key, "missing required key " + std::string(key))};
  // Points into `args`, so it holds only while `args` lives unchanged.
  return &*found;
}

}  // namespace

std::string command_not_found_message(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::string invalid_arguments_message(std::string_view command, std::string_view key,
                                      std::string_view reason) {
  return "invalid arguments for command " + std::string(command) + ": argument " +
         std::string(key) + ": " + std::string(reason);
}

std::string_view json_kind(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "a number";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    // Reached by the library's binary and discarded kinds.
    default: return "an unsupported value";
  }
}

Result<std::string> take_string(const nlohmann::json& args, std::string_view command,
                                std::string_view key) {
  auto found = find_argument(args, command, key);
  if (!found) return Error{found.error()};
  const nlohmann::json& value = *found.value();
  // Nothing is converted: 5 under "key" for kv_get gives "invalid arguments for command kv_get:
  // argument key: invalid type: a number, expected a string". The check also keeps get from
  // throwing.
  if (!value.is_string())
    return Error{invalid_arguments_message(
        command, key, "invalid type: " + std::string(json_kind(value)) + ", expected a string")};
  return value.get<std::string>();
}

Result<nlohmann::json> take_object(const nlohmann::json& args, std::string_view command,
                                   std::string_view key) {
  auto found = find_argument(args, command, key);
  if (!found) return Error{found.error()};
  const nlohmann::json& value = *found.value();
  // Only the outer type is checked, so {} passes and the members are left to the caller.
  if (!value.is_object())
    return Error{invalid_arguments_message(
        command, key, "invalid type: " + std::string(json_kind(value)) + ", expected an object")};
  return value;
}

}  // namespace quelvo::commands
