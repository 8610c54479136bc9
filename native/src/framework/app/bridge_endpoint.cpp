#include "framework/app/bridge_endpoint.hpp"

#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

#include "framework/app/bridge_protocol.hpp"
#include "framework/app/window_options.hpp"
#include "framework/gobject_ptr.hpp"
#include "framework/main_loop.hpp"
#include "framework/plugin.hpp"

namespace quelvo::framework {

namespace {

// Sends the one answer to the page; the reply handle and the JS context are kept until then.
ipc::Responder responder_for(JSCValue* value, WebKitScriptMessageReply* reply) {
  std::shared_ptr<WebKitScriptMessageReply> reply_ref(webkit_script_message_reply_ref(reply),
                                                      webkit_script_message_reply_unref);
  std::shared_ptr<JSCContext> js_context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), g_object_unref);
  return ipc::Responder([reply_ref, js_context](ipc::Reply answer) {
    auto send = [reply_ref, js_context, text = encode_reply(answer)] {
      auto result = adopt(jsc_value_new_string(js_context.get(), text.c_str()));
      webkit_script_message_reply_return_value(reply_ref.get(), result.get());
    };
    if (on_main_thread())
      send();
    else
      run_on_main(std::move(send));
  });
}

}  // namespace

BridgeEndpoint::BridgeEndpoint(std::string app_origin) : app_origin_(std::move(app_origin)), key_(random_bridge_key()) {}

Status BridgeEndpoint::install(WebKitUserContentManager* content) const {
  const auto script_text = bridge_script(key_);
  const std::string allowed_pages = app_origin_ + "/*";
  const char* allow_list[] = {allowed_pages.c_str(), nullptr};
  UserScriptPtr script(webkit_user_script_new(script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandlerName, nullptr))
    return Error{"failed to register the IPC bridge"};
  return ok_status();
}

void BridgeEndpoint::receive(JSCValue* value, WebKitScriptMessageReply* reply, const BridgeSender& sender,
                             const RequestHandler& handle) const {
  auto responder = responder_for(value, reply);
  if (!jsc_value_is_string(value)) return responder.reject("malformed request");
  GCharPtr text(jsc_value_to_string(value));
  auto message = parse_bridge_message(text.get());
  if (!message) return responder.reject(message.error());
  const char* page = webkit_web_view_get_uri(sender.webview);
  if (!is_trusted_sender(page ? page : "", app_origin_, message.value().key, key_))
    return responder.reject(not_allowed_text(message.value().command));
  ipc::Request request;
  request.command = std::move(message.value().command);
  request.args = std::move(message.value().args);
  request.window_label = std::string(sender.label);
  request.webview_label = std::string(sender.label);
  request.origin = origin_of_uri(page);
  request.webview = sender.webview;
  handle(std::move(request), std::move(responder));
}

}  // namespace quelvo::framework
