#pragma once
// Whether bytes are UTF-8 text (NUL characters included), for secrets and text files.
#include <string_view>

namespace quelvo::framework {

bool is_utf8_text(std::string_view bytes);

}  // namespace quelvo::framework
