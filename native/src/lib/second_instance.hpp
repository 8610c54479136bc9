#pragma once
#include <string>
#include <vector>

#include "framework/plugin.hpp"

namespace quelvo_desktop_lib {

// Event sent to every page when the program is started again; payload: the later start's
// argument list, program path first.
inline constexpr const char* kDeepLinkArgsEvent = "deep-link-args";

// In the running copy, for each later start (after the deep-link plugin has seen the arguments):
// announce the arguments, then ask the window "main" to take the focus. The working directory
// is not used.
void on_second_instance(quelvo::framework::AppHandle& app, std::vector<std::string> argv, std::string cwd);

}  // namespace quelvo_desktop_lib
