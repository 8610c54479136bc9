// Media type of a served asset: from its bytes when they identify a known non-text format,
// otherwise from the extension of the requested path.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quelvo::assets {

std::optional<std::string_view> sniff_binary_type(std::span<const std::uint8_t> bytes);

// A path without a recognised extension counts as "text/html".
std::string_view type_for_path(std::string_view path);

std::string_view content_type(std::span<const std::uint8_t> bytes, std::string_view requested_path);

}  // namespace quelvo::assets
