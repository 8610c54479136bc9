#include "framework/plugin.hpp"

namespace quelvo::framework {

std::string not_allowed_text(std::string_view command) {
  return std::string(command) + " not allowed";
}

}  // namespace quelvo::framework
