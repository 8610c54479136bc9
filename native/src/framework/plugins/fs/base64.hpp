#pragma once
// Standard base64 (RFC 4648, with "=" padding): how file bytes cross the bridge to the page,
// which decodes them into a Uint8Array (web/native/fs.ts).
#include <string>
#include <string_view>

namespace quelvo::plugins::fs {

// Encodes into one buffer of the final size.
std::string base64_encode(std::string_view bytes);

}  // namespace quelvo::plugins::fs
