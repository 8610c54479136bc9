/*
 * With QUELVO_TEST_HOOKS defined, runs a script in the page of the window named by a label and
 * answers with its JSON result; otherwise handles says no and run rejects. run checks the
 * arguments, finds the webview, starts WebKit's asynchronous call and returns. The responder
 * travels through that call in a heap-allocated Pending, which on_result takes back to send the
 * answer.
 */
#include "commands/test_hooks.hpp"

#include <webkit2/webkit2.h>

#include <memory>

#include "framework/bounded_json.hpp"
#include "framework/gobject_ptr.hpp"
#include "framework/ipc_args.hpp"

namespace quelvo::commands::test_hooks {

#ifdef QUELVO_TEST_HOOKS

namespace {

struct Pending {
  explicit Pending(ipc::Responder r) : responder(std::move(r)) {}
  ipc::Responder responder;
};

void on_result(GObject* source, GAsyncResult* result, gpointer data) {
  // Taking ownership first frees the Pending on each of the return paths below.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* raw = nullptr;
  auto value = framework::adopt(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw));
  framework::GErrorPtr error(raw);
  if (!value) return pending->responder.reject(error && error->message ? error->message : "the script failed");
  // undefined has no JSON form, so it is answered with null, as is a result that
  // parse_bounded_json turns down.
  if (jsc_value_is_undefined(value.get())) return pending->responder.resolve(nullptr);
  framework::GCharPtr text(jsc_value_to_json(value.get(), 0));
  auto parsed = parse_bounded_json(text ? text.get() : "null");
  pending->responder.resolve(parsed ? std::move(parsed.value()) : nlohmann::json(nullptr));
}

void run_in_window(const plugins::AppSlot* slot, const ipc::Request& request, ipc::Responder responder) {
  auto label = ipc::arg<std::string>(request, "label");
  if (!label) return responder.reject(label.error());
  auto script = ipc::arg<std::string>(request, "script");
  if (!script) return responder.reject(script.error());
  WebKitWebView* view = slot && slot->app ? slot->app->webview(label.value()) : nullptr;
  if (!view) return responder.reject("no window with label " + label.value());
  auto pending = std::make_unique<Pending>(std::move(responder));
  // The length -1 means the script ends at its NUL. release() gives up the Pending here because
  // on_result becomes its owner.
  webkit_web_view_call_async_javascript_function(view, script.value().c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_result, pending.release());
}

}  // namespace

bool handles(std::string_view command) { return command == kRunInWindow; }

void run(const plugins::AppSlot* slot, const ipc::Request& request, ipc::Responder responder) {
  run_in_window(slot, request, std::move(responder));
}

#else

bool handles(std::string_view) { return false; }

void run(const plugins::AppSlot*, const ipc::Request&, ipc::Responder responder) {
  responder.reject("test hooks are not part of this build");
}

#endif

}  // namespace quelvo::commands::test_hooks
