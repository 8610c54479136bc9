/*
 * Picks the names of the operating system, processor and family by preprocessor tests, so they
 * describe the build target and not the machine it runs on, and can turn them into JSON.
 */
#include "framework/plugins/os/platform_info.hpp"

namespace quelvo::plugins::os {

PlatformInfo build_platform() {
#if defined(__linux__)
  constexpr const char* os = "linux";
#elif defined(__APPLE__)
  constexpr const char* os = "macos";
#else
  constexpr const char* os = "unknown";
#endif
#if defined(__x86_64__)
  constexpr const char* arch = "x86_64";
#elif defined(__aarch64__)
  constexpr const char* arch = "aarch64";
#else
  constexpr const char* arch = "unknown";
#endif
#if defined(__unix__) || defined(__APPLE__)
  // Apple is named separately because its compilers do not define __unix__.
  constexpr const char* family = "unix";
#else
  constexpr const char* family = "windows";
#endif
  return PlatformInfo{os, arch, family};
}

nlohmann::ordered_json to_json(const PlatformInfo& info) {
  // The ordered type keeps the keys in the order they are set below.
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["os"] = info.os;
  json["arch"] = info.arch;
  json["family"] = info.family;
  return json;
}

}  // namespace quelvo::plugins::os
