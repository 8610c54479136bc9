#pragma once
// Which URLs the shell plugin's "open" hands to the desktop: http and https with a host,
// mailto and tel with an address. Everything else (file:, javascript:, custom schemes, text
// with spaces or control characters) is refused.
#include <string_view>

#include "framework/result.hpp"

namespace quelvo::plugins::shell {

Status check_openable_url(std::string_view url);

}  // namespace quelvo::plugins::shell
