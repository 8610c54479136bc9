#pragma once
// Standard base64 (RFC 4648, with "=" padding): how file bytes cross the bridge in both
// directions (web/native/fs.ts decodes into and encodes from a Uint8Array).
#include <optional>
#include <string>
#include <string_view>

namespace quelvo::plugins::fs {

// Encodes into one buffer of the final size.
std::string base64_encode(std::string_view bytes);

// Standard base64 (with or without "=" padding) to bytes, as pages send file bytes to write;
// nothing for text no encoder produces.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace quelvo::plugins::fs
