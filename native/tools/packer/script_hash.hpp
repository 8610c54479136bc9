// Content security policy hash sources: "'sha256-" + base64(SHA-256(bytes)) + "'".
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quelvo::packer {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes);

// Standard base64 with padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);

std::string csp_hash_source(std::span<const std::uint8_t> bytes);
std::string csp_hash_source(std::string_view text);

}  // namespace quelvo::packer
