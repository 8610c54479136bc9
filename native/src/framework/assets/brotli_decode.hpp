// Per-request decompression of one table entry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quelvo::assets {

// The decoded bytes, or nothing when the data is not a complete brotli stream of exactly
// `expected_size` bytes (a damaged entry).
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed,
                                                           std::size_t expected_size);

}  // namespace quelvo::assets
