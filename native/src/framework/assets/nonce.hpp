// Nonce placeholders: the asset packer writes them into HTML documents (external scripts
// from "http…" and style elements); each is replaced by a fresh number per response.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo::assets {

inline constexpr std::string_view kScriptNoncePlaceholder = "__QUELVO_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__QUELVO_STYLE_NONCE__";

// Replaces every occurrence of `placeholder` in `text` by a number from `next_nonce`
// (one per occurrence) and returns the numbers in document order.
std::vector<std::uint64_t> fill_nonce_placeholders(std::string& text, std::string_view placeholder,
                                                   const std::function<std::uint64_t()>& next_nonce);

// A random 64-bit number from the operating system's generator.
std::uint64_t random_nonce();

}  // namespace quelvo::assets
