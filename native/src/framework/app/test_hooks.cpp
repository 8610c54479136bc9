/*
 * Writes line-based markers to standard error and prepares WebKit for test runs when
 * QUELVO_TEST_HOOKS is defined; otherwise the same functions are empty, so callers need no
 * conditional code. The paint markers come from scripts that return a promise: WebKit calls back
 * once it settles, and the callback writes the marker.
 */
#include "framework/app/test_hooks.hpp"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>

namespace quelvo::framework::test_hooks {

#ifdef QUELVO_TEST_HOOKS

void marker(const std::string& text) {
  std::fprintf(stderr, "[test-hook] %s\n", text.c_str());
  // A suite waits for these lines, so none may linger in a buffer.
  std::fflush(stderr);
}

void emitted(const std::string& event, const nlohmann::json& payload) {
  // Invalid UTF-8 in the payload is replaced in the output; the default error handler would throw.
  marker("emit " + event + " " + payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void configure_webview(WebKitSettings* settings) {
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
}

void watch_first_paint(WebKitWebView* view, const std::string& label) {
  // Two animation frames after the load the first frame of the page has been painted.
  static constexpr char kTwoFrames[] =
      "return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));";
  webkit_web_view_call_async_javascript_function(
      view, kTwoFrames, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) {
        // Takes back the string released at the end of this call, so it is freed once the marker
        // is written.
        const std::unique_ptr<std::string> painted(static_cast<std::string*>(data));
        marker("painted " + *painted);
      },
      std::make_unique<std::string>(label).release());

  const char* selector = g_getenv("QUELVO_TEST_READY_SELECTOR");
  // An unset and an empty variable both mean that no ready marker is wanted.
  if (!selector || !*selector) return;
  // Looks for the element before observing, since one already present would cause no further
  // mutation. The observer disconnects at the first match, so the two-frame wait starts once.
  static constexpr char kWhenPresent[] = R"JS(return new Promise((resolve) => {
    const painted = () => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)));
    if (document.querySelector(selector)) return painted();
    const watcher = new MutationObserver(() => {
      if (!document.querySelector(selector)) return;
      watcher.disconnect();
      painted();
    });
    watcher.observe(document, { childList: true, subtree: true });
  });)JS";
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  // The selector becomes a named argument of the script, so quotes in it need no escaping.
  g_variant_builder_add(&arguments, "{sv}", "selector", g_variant_new_string(selector));
  webkit_web_view_call_async_javascript_function(
      view, kWhenPresent, -1, g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) {
        const std::unique_ptr<std::string> ready(static_cast<std::string*>(data));
        marker("ready " + *ready);
      },
      std::make_unique<std::string>(label).release());
}

// Removes each exact match, so a repeated switch is gone too; "--automation=1" would stay.
bool take_automation_switch(std::vector<std::string>& argv) { return std::erase(argv, std::string("--automation")) > 0; }

#else

void marker(const std::string&) {}
void emitted(const std::string&, const nlohmann::json&) {}
void configure_webview(WebKitSettings*) {}
void watch_first_paint(WebKitWebView*, const std::string&) {}
bool take_automation_switch(std::vector<std::string>&) { return false; }

#endif

}  // namespace quelvo::framework::test_hooks
