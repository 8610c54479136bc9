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
namespace {
void free_text(gpointer text) { std::unique_ptr<std::string>(static_cast<std::string*>(text)); }
}  // namespace

class BridgeEndpoint::PendingReplies {
 public:
  std::uint64_t add(WebKitScriptMessageReply* reply, JSCContext* context) {
    const auto id = next_id_++;
    waiting_.emplace(id, Waiting{ScriptMessageReplyPtr(webkit_script_message_reply_ref(reply)),
                                 GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(context)))});
    return id;
  }

  // Takes the text over: the script string is made from its bytes where they lie (its length
  // given, so a NUL inside it is kept), without another copy here.
  void answer(std::uint64_t id, std::string text) {
    auto found = waiting_.find(id);
    if (found == waiting_.end()) return;
    const auto waiting = std::move(found->second);
    waiting_.erase(found);
    auto owned = std::make_unique<std::string>(std::move(text));
    const auto* data = owned->data();
    const auto size = owned->size();
    GBytesPtr bytes(g_bytes_new_with_free_func(data, size, free_text, owned.release()));
    auto result = adopt(jsc_value_new_string_from_bytes(waiting.context.get(), bytes.get()));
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
    auto send = [weak, id, text = encode_reply(std::move(answer))]() mutable {
      if (auto table = weak.lock()) table->answer(id, std::move(text));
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

namespace {

// The length of the posted string in UTF-16 units, read without copying it.
std::size_t script_string_length(JSCValue* value) {
  auto length = adopt(jsc_value_object_get_property(value, "length"));
  if (!length || !jsc_value_is_number(length.get())) return 0;
  const double units = jsc_value_to_double(length.get());
  return units > 0 ? static_cast<std::size_t>(units) : 0;
}

// The posted string's first `count` units as UTF-8 text (a copy of that much only).
std::string script_string_prefix(JSCValue* value, int count) {
  auto head = adopt(jsc_value_object_invoke_method(value, "slice", G_TYPE_INT, 0, G_TYPE_INT, count, G_TYPE_NONE));
  if (!head || !jsc_value_is_string(head.get())) return {};
  GCharPtr text(jsc_value_to_string(head.get()));
  return text ? std::string(text.get()) : std::string();
}

ipc::Request request_from(std::string_view command, nlohmann::json args, const BridgeSender& sender,
                          const char* page) {
  ipc::Request request;
  request.command = std::string(command);
  request.args = std::move(args);
  request.window_label = std::string(sender.label);
  request.webview_label = std::string(sender.label);
  request.origin = origin_of_uri(page);
  request.webview = sender.webview;
  return request;
}

// The arguments of a whole message whose head has passed the checks.
Result<nlohmann::json> message_args(const char* text, std::string_view command) {
  auto message = split_bridge_message(text ? text : "");
  if (!message) return Error{message.error()};
  return parse_bridge_args(message.value().args_text, command);
}

}  // namespace

void BridgeEndpoint::receive(JSCValue* value, WebKitScriptMessageReply* reply, const BridgeSender& sender,
                             const RequestHandler& handle) const {
  auto responder = responder_for(pending_, value, reply);
  if (!jsc_value_is_string(value)) return responder.reject("malformed request");
  // Its length first: a message longer than any command accepts is refused before anything of it
  // is read. Then key and command from a short head, the sender and the command's own limit, all
  // before the whole of it is copied out of the script engine.
  const auto length = script_string_length(value);
  auto head = first_look(length, [value] { return script_string_prefix(value, kMessageHeadLength); });
  if (!head) return responder.reject(head.error());
  const auto& command = head.value().command;
  const char* page = webkit_web_view_get_uri(sender.webview);
  if (!is_trusted_sender(page ? page : "", app_origin_, head.value().key, key_))
    return responder.reject(not_allowed_text(command));
  if (auto fits = check_message_length(length, command); !fits) return responder.reject(fits.error());

  if (length < kParseOnMainLimit) {
    GCharPtr text(jsc_value_to_string(value));
    auto args = message_args(text.get(), command);
    if (!args) return responder.reject(args.error());
    return handle(request_from(command, std::move(args.value()), sender, page), std::move(responder));
  }
  // A big message is copied out of the script engine and parsed on a worker: the engine's API
  // takes its own lock, so any thread may read a string from it, and only the brief copy inside
  // the engine holds anything up. The value is let go, and the request goes on, on the main thread,
  // with the webview kept alive for it.
  auto request = request_from(command, nlohmann::json::object(), sender, page);
  std::shared_ptr<WebKitWebView> view(sender.webview ? WEBKIT_WEB_VIEW(g_object_ref(sender.webview)) : nullptr,
                                      [](WebKitWebView* v) { if (v) g_object_unref(v); });
  auto posted = std::make_shared<GObjectPtr<JSCValue>>(JSC_VALUE(g_object_ref(value)));
  auto shared = std::make_shared<ipc::Responder>(std::move(responder));
  run_in_background([posted, request = std::move(request), shared, handle, view]() mutable {
    auto args = [&] {
      GCharPtr text(jsc_value_to_string(posted->get()));
      return message_args(text.get(), request.command);
    }();
    if (args) request.args = std::move(args.value());
    else shared->reject(args.error());
    // Moved, not copied: the value and the webview are let go on the main thread only.
    run_on_main([posted = std::move(posted), request = std::move(request), shared, handle, view = std::move(view),
                 parsed = args.ok()]() mutable {
      posted->reset();
      if (parsed) handle(std::move(request), std::move(*shared));
    });
  });
}

}  // namespace quelvo::framework
