#include "framework/app/bridge_endpoint.hpp"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "framework/app/bridge_protocol.hpp"
#include "framework/app/window_options.hpp"
#include "framework/gobject_ptr.hpp"
#include "framework/main_loop.hpp"
#include "framework/plugin.hpp"

namespace quelvo::framework {

// The reply handle and the script context of each request wait here, on the main thread, for
// the one answer. A Responder carries only the request's number and the answer's text, so
// wherever it is answered or dropped (a worker included) no WebKit object is touched there.
class BridgeEndpoint::PendingReplies {
 public:
  std::uint64_t add(WebKitScriptMessageReply* reply, JSCContext* context) {
    const auto id = next_id_++;
    waiting_.emplace(id, Waiting{ScriptMessageReplyPtr(webkit_script_message_reply_ref(reply)),
                                 GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(context)))});
    return id;
  }

  void answer(std::uint64_t id, const std::string& text) {
    auto found = waiting_.find(id);
    if (found == waiting_.end()) return;
    const auto waiting = std::move(found->second);
    waiting_.erase(found);
    auto result = adopt(jsc_value_new_string(waiting.context.get(), text.c_str()));
    webkit_script_message_reply_return_value(waiting.reply.get(), result.get());
  }

 private:
  struct Waiting {
    ScriptMessageReplyPtr reply;
    GObjectPtr<JSCContext> context;
  };
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Waiting> waiting_;
};

namespace {

ipc::Responder responder_for(const std::shared_ptr<BridgeEndpoint::PendingReplies>& pending, JSCValue* value,
                             WebKitScriptMessageReply* reply) {
  const auto id = pending->add(reply, jsc_value_get_context(value));
  return ipc::Responder([weak = std::weak_ptr<BridgeEndpoint::PendingReplies>(pending), id](ipc::Reply answer) {
    auto send = [weak, id, text = encode_reply(std::move(answer))] {
      if (auto table = weak.lock()) table->answer(id, text);
    };
    if (on_main_thread())
      send();
    else
      run_on_main(std::move(send));
  });
}

}  // namespace

BridgeEndpoint::BridgeEndpoint(std::string app_origin)
    : app_origin_(std::move(app_origin)), key_(random_bridge_key()), pending_(std::make_shared<PendingReplies>()) {}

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
  auto responder = responder_for(pending_, value, reply);
  if (!jsc_value_is_string(value)) return responder.reject("malformed request");
  GCharPtr text(jsc_value_to_string(value));
  auto message = split_bridge_message(text.get());
  if (!message) return responder.reject(message.error());
  const char* page = webkit_web_view_get_uri(sender.webview);
  if (!is_trusted_sender(page ? page : "", app_origin_, message.value().key, key_))
    return responder.reject(not_allowed_text(message.value().command));
  auto args = parse_bridge_args(message.value().args_text, message.value().command);
  if (!args) return responder.reject(args.error());
  ipc::Request request;
  request.command = std::string(message.value().command);
  request.args = std::move(args.value());
  request.window_label = std::string(sender.label);
  request.webview_label = std::string(sender.label);
  request.origin = origin_of_uri(page);
  request.webview = sender.webview;
  handle(std::move(request), std::move(responder));
}

}  // namespace quelvo::framework
