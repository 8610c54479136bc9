#pragma once
// Test builds only: lets an end-to-end suite run script in the page of any window, so it can
// check what a window without the grant (a viewer window) gets from the native side.
#ifndef QUELVO_TEST_HOOKS
#error "test hooks are compiled into test builds only"
#endif
#include "framework/ipc.hpp"
#include "framework/plugins/core/services.hpp"

namespace quelvo::commands::test_hooks {

// {label, script}: `script` is an async function body; resolves with its JSON result.
inline constexpr const char* kRunInWindow = "__test_run_in_window";

void run_in_window(const plugins::AppSlot* slot, const ipc::Request& request, ipc::Responder responder);

}  // namespace quelvo::commands::test_hooks
