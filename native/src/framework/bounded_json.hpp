#pragma once
// Reading JSON that came from outside (a page, a file on disk, a server) with its nesting
// bounded. The parser itself keeps its own stack, but copying, printing and freeing a value
// recurse once per level, so text nested a hundred thousand levels deep would overflow the
// stack later; such text is refused before it is parsed. The check is one pass over the text.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/result.hpp"

namespace quelvo {

inline constexpr std::size_t kMaxJsonDepth = 512;

// True when no array or object in `text` is nested deeper than `limit` levels (brackets inside
// strings do not count). Says nothing about whether the text is valid JSON.
bool json_nesting_within(std::string_view text, std::size_t limit = kMaxJsonDepth);

// The reason texts of parse_bounded_json.
inline constexpr const char* kJsonTooDeepText = "nested deeper than 512 levels";
inline constexpr const char* kNotJsonText = "not valid JSON";

// `text` parsed, or kJsonTooDeepText / kNotJsonText. Json is nlohmann::json or ordered_json.
template <typename Json = nlohmann::json>
Result<Json> parse_bounded_json(std::string_view text) {
  if (!json_nesting_within(text)) return Error{kJsonTooDeepText};
  auto parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return Error{kNotJsonText};
  return parsed;
}

}  // namespace quelvo
