// Lossy UTF-8: every ill-formed sequence becomes U+FFFD, as browsers decode text.
#pragma once

#include <string>
#include <string_view>

namespace quelvo::assets {

// Each maximal ill-formed subpart is replaced by one U+FFFD (the Unicode recommended practice).
std::string to_valid_utf8(std::string_view bytes);

}  // namespace quelvo::assets
