#pragma once
// Test builds only: lets an end-to-end suite run script in the page of any window, so it can
// check what a window without the grant (a viewer window) gets from the native side. In
// release builds no command is a test hook.
#include <string_view>

#include "framework/ipc.hpp"
#include "framework/plugins/core/services.hpp"

namespace quelvo::commands::test_hooks {

// "__test_run_in_window" {label, script}: `script` is an async function body; resolves with its
// JSON result.
inline constexpr std::string_view kRunInWindow = "__test_run_in_window";

// Whether `command` is a test hook of this build.
bool handles(std::string_view command);

// Runs the test hook `request.command`; only called when handles() said yes.
void run(const plugins::AppSlot* slot, const ipc::Request& request, ipc::Responder responder);

}  // namespace quelvo::commands::test_hooks
