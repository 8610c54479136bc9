// Minimal PNG encoder for 8-bit RGBA images (zlib deflate, no filtering).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quelvo::icon {

std::vector<std::uint8_t> encode_png(int width, int height, std::span<const std::uint8_t> rgba);

}  // namespace quelvo::icon
