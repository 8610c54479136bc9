// From a request URL on the application scheme to the asset keys to try, in order.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quelvo::assets {

// The decoded path of the request: the URL cut at the first "?" or "#", the page origin
// stripped (another origin leaves an empty path), one trailing "/" removed, percent-decoded
// (invalid UTF-8 replaced), then "index.html" when empty, else without one leading "/".
std::string request_path(std::string_view uri, std::string_view app_origin);

// Keys tried for a request path: the path itself, path + ".html", path + "/index.html",
// then "/index.html".
std::array<std::string, 4> candidate_keys(std::string_view path);

// "%XX" with two hex digits becomes that byte; anything else is kept as written.
std::string percent_decode(std::string_view text);

}  // namespace quelvo::assets
