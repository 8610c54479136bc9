/*
 * Checks the JSON arguments of a request and converts them to C++ types, building the error texts
 * on the way. find_arg locates a member, then the read_arg specialization for the wanted type
 * tests the JSON kind before it extracts anything, so a mismatch becomes an Error. Those errors
 * give only the reason; the caller that knows command and key wraps them with
 * invalid_arguments_message.
 */
#include "framework/ipc_args.hpp"

#include <cmath>
#include <limits>

namespace quelvo::ipc {

namespace {

Error wrong_type(const nlohmann::json& found, std::string_view expected) {
  return Error{"invalid type: " + std::string(json_kind(found)) + ", expected " + std::string(expected)};
}

}  // namespace

std::string invalid_arguments_message(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid arguments for command " + std::string(command) + ": argument " + std::string(key) + ": " +
         std::string(reason);
}

std::string command_not_found_message(std::string_view command) {
  return "command " + std::string(command) + " not found";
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
    // Binary and discarded values end here.
    default: return "an unsupported value";
  }
}

namespace detail {

// An absent key is a null pointer, not an error, so that arg can refuse it while optional_arg
// accepts it. The pointer refers into `args` and must not outlive it.
Result<const nlohmann::json*> find_arg(const nlohmann::json& args, std::string_view command, std::string_view key) {
  if (!args.is_object())
    return Error{invalid_arguments_message(command, key,
                                           "the arguments are " + std::string(json_kind(args)) + ", expected an object")};
  const auto found = args.find(key);
  return found == args.end() ? nullptr : &*found;
}

}  // namespace detail

template <>
Result<std::string> read_arg(const nlohmann::json& value) {
  if (!value.is_string()) return wrong_type(value, "a string");
  return value.get<std::string>();
}

template <>
Result<bool> read_arg(const nlohmann::json& value) {
  if (!value.is_boolean()) return wrong_type(value, "a boolean");
  return value.get<bool>();
}

template <>
Result<double> read_arg(const nlohmann::json& value) {
  if (!value.is_number()) return wrong_type(value, "a number");
  const double number = value.get<double>();
  // Infinity and NaN are numbers to the JSON library, so they need a test of their own.
  if (!std::isfinite(number)) return wrong_type(value, "a finite number");
  return number;
}

template <>
Result<std::uint64_t> read_arg(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A value built from a signed C++ integer is stored as signed even when it is not negative.
  // Floats match neither test, so 3.0 is refused although it is whole.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return wrong_type(value, "an unsigned integer");
}

template <>
Result<std::uint32_t> read_arg(const nlohmann::json& value) {
  auto id = read_arg<std::uint64_t>(value);
  // Both failures get the same text: -1 fails the 64-bit read, while 4294967296 passes it but is
  // one above the 32-bit maximum and would be cut to 0 by the cast.
  if (!id || id.value() > std::numeric_limits<std::uint32_t>::max()) return wrong_type(value, "a resource id");
  return static_cast<std::uint32_t>(id.value());
}

template <>
Result<nlohmann::json> read_arg(const nlohmann::json& value) {
  if (!value.is_object()) return wrong_type(value, "an object");
  return value;
}

template <>
Result<std::vector<std::string>> read_arg(const nlohmann::json& value) {
  if (!value.is_array()) return wrong_type(value, "an array of strings");
  std::vector<std::string> items;
  items.reserve(value.size());
  for (const auto& item : value) {
    // One wrong element refuses the whole array, and the error names the element's kind: ["a", 1]
    // reports a number.
    if (!item.is_string()) return wrong_type(item, "an array of strings");
    items.push_back(item.get<std::string>());
  }
  return items;
}

template <>
Result<std::vector<std::uint8_t>> read_arg(const nlohmann::json& value) {
  if (!value.is_array()) return wrong_type(value, "an array of bytes");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const auto& item : value) {
    // An unsigned value too big for int64 wraps to a negative one, so 18446744073709551615 reads
    // as -1 and is refused by the lower bound.
    if (!item.is_number_integer() || item.get<std::int64_t>() < 0 || item.get<std::int64_t>() > 255)
      return wrong_type(item, "an array of bytes");
    bytes.push_back(static_cast<std::uint8_t>(item.get<std::int64_t>()));
  }
  return bytes;
}

Result<std::string> take_string_arg(Request& request, std::string_view key) {
  if (!QUELVO_TRY(detail::find_arg(request.args, request.command, key)))
    return Error{invalid_arguments_message(request.command, key, "missing required key " + std::string(key))};
  // Looked up again because find_arg returns a pointer to const, which cannot be moved from.
  auto& found = *request.args.find(key);
  if (!found.is_string()) return Error{invalid_arguments_message(request.command, key, read_arg<std::string>(found).error())};
  return std::move(found.get_ref<std::string&>());
}

}  // namespace quelvo::ipc
