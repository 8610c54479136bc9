#pragma once
// What test builds add to the application: lifecycle markers on standard error that the
// end-to-end suites read, WebKit's developer extras and mock capture devices, and the
// "--automation" switch of the test driver. In release builds every function here does nothing
// (and take_automation_switch leaves the arguments alone and answers false).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

typedef struct _WebKitSettings WebKitSettings;
typedef struct _WebKitWebView WebKitWebView;

namespace quelvo::framework::test_hooks {

// "[test-hook] <text>" on standard error.
void marker(const std::string& text);

// "[test-hook] emit <event> <payload as JSON>".
void emitted(const std::string& event, const nlohmann::json& payload);

// Developer extras, and WebKit's mock devices in place of a microphone the test machine lacks.
void configure_webview(WebKitSettings* settings);

// Marks "painted <label>" once the page that finished loading has painted its first frame, and,
// when QUELVO_TEST_READY_SELECTOR names a CSS selector, "ready <label>" once an element matching
// it is there and painted (the start-up benchmark waits for the login button so).
void watch_first_paint(WebKitWebView* view, const std::string& label);

// Removes "--automation" (the test driver's, not the program's) from `argv`; true when it was there.
bool take_automation_switch(std::vector<std::string>& argv);

}  // namespace quelvo::framework::test_hooks
