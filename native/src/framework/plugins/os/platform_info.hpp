#pragma once
// The build target of this executable, as the page's `platform_info` command reports it.
#include <nlohmann/json.hpp>

namespace quelvo::plugins::os {

struct PlatformInfo {
  const char* os;
  const char* arch;
  const char* family;
};

// Fixed when the executable is built; nothing is detected at run time.
PlatformInfo build_platform();

// {"os":…, "arch":…, "family":…} with the keys in that order.
nlohmann::ordered_json to_json(const PlatformInfo& info);

}  // namespace quelvo::plugins::os
