#include "framework/utf8_text.hpp"

#include <glib.h>

namespace quelvo::framework {

bool is_utf8_text(std::string_view bytes) {
  // g_utf8_validate stops at NUL, so validate each run between NULs.
  size_t start = 0;
  while (start <= bytes.size()) {
    size_t nul = bytes.find('\0', start);
    size_t end = nul == std::string_view::npos ? bytes.size() : nul;
    if (end > start && !g_utf8_validate(bytes.data() + start, static_cast<gssize>(end - start), nullptr))
      return false;
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  return true;
}

}  // namespace quelvo::framework
