#include "framework/app/bridge_endpoint.hpp"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "framework/app/bridge_protocol.hpp"
#include "framework/app/memory_file.hpp"
#include "framework/app/window_options.hpp"
#include "framework/gobject_ptr.hpp"
#include "framework/main_loop.hpp"
#include "framework/page_file_bytes.hpp"
#include "framework/plugin.hpp"
#include "framework/web_process/page_file_bytes.hpp"

namespace quelvo::framework {

// The reply handle, the script context and the webview of each request wait here, on the main
// thread, for the one answer. A Responder carries only the request's number and the answer (its
// text, or the file a long one was written to), so wherever it is answered or dropped (a worker
// included) no WebKit object is touched there.
namespace {
void free_text(gpointer text) { std::unique_ptr<std::string>(static_cast<std::string*>(text)); }

}  // namespace

class BridgeEndpoint::PendingReplies {
 public:
  std::uint64_t add(WebKitScriptMessageReply* reply, JSCContext* context, WebKitWebView* view) {
    const auto id = next_id_++;
    waiting_.emplace(id, Waiting{ScriptMessageReplyPtr(webkit_script_message_reply_ref(reply)),
                                 GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(context))),
                                 GObjectPtr<WebKitWebView>(view ? WEBKIT_WEB_VIEW(g_object_ref(view)) : nullptr)});
    return id;
  }

  void answer(std::uint64_t id, std::string text) {
    auto waiting = take(id);
    if (waiting) return_text(*waiting, std::move(text));
  }

  // A long reply written to `file`: handed to the page's web process, which holds its bytes for
  // the page; the page then gets only the token. Should the page's process not take it (too much
  // waits for the page untaken), the request is refused with the reason: as a script string the
  // text would hold the main thread for as long as it takes to copy it into the page.
  void answer_with_file(std::uint64_t id, FdListPtr file, std::size_t size) {
    auto waiting = take(id);
    if (!waiting) return;
    if (!waiting->view) return return_text(*waiting, read_memory_file(file.get(), size));
    std::shared_ptr<Waiting> shared(std::move(waiting));
    hand_file_to_page(shared->view.get(), std::move(file), size, [shared](Result<std::string> token) {
      if (token) return return_text(*shared, kHandedReplyMark + token.value());
      return_text(*shared, encode_reply(ipc::Reply{false, reply_not_taken_text(token.error())}));
    });
  }

 private:
  struct Waiting {
    ScriptMessageReplyPtr reply;
    GObjectPtr<JSCContext> context;
    GObjectPtr<WebKitWebView> view;
  };

  std::unique_ptr<Waiting> take(std::uint64_t id) {
    auto found = waiting_.find(id);
    if (found == waiting_.end()) return nullptr;
    auto waiting = std::make_unique<Waiting>(std::move(found->second));
    waiting_.erase(found);
    return waiting;
  }

  // Takes the text over: the script string is made from its bytes where they lie (its length
  // given, so a NUL inside it is kept), without another copy here.
  static void return_text(const Waiting& waiting, std::string text) {
    auto owned = std::make_unique<std::string>(std::move(text));
    const auto* data = owned->data();
    const auto size = owned->size();
    GBytesPtr bytes(g_bytes_new_with_free_func(data, size, free_text, owned.release()));
    auto result = adopt(jsc_value_new_string_from_bytes(waiting.context.get(), bytes.get()));
    webkit_script_message_reply_return_value(waiting.reply.get(), result.get());
  }

  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Waiting> waiting_;
};

// Each page's arguments sent as files, by token; together at most what one write may send, and
// no more files than requests could be on their way at once, so a page that sends and never
// names them cannot hold more bytes or descriptors.
class BridgeEndpoint::SentArguments {
 public:
  struct File {
    FdListPtr fds;
    std::uint64_t size = 0;
  };

  bool keep(WebKitWebView* view, std::string token, FdListPtr fds, std::uint64_t size) {
    auto& page = pages_[view];
    if (token.empty() || page.files.contains(token) || page.files.size() >= kMaxFilesPerPage ||
        size > page_bytes::kMaxSendBytes - page.bytes)
      return false;
    page.bytes += size;
    page.files.emplace(std::move(token), File{std::move(fds), size});
    return true;
  }

  std::optional<File> take(WebKitWebView* view, std::string_view token) {
    auto page = pages_.find(view);
    if (page == pages_.end()) return std::nullopt;
    auto found = page->second.files.find(token);
    if (found == page->second.files.end()) return std::nullopt;
    auto file = std::move(found->second);
    page->second.files.erase(found);
    page->second.bytes -= file.size;
    return file;
  }

  void forget(WebKitWebView* view) { pages_.erase(view); }

 private:
  static constexpr std::size_t kMaxFilesPerPage = 64;
  struct Page {
    std::map<std::string, File, std::less<>> files;
    std::uint64_t bytes = 0;  // the sizes of `files` together
  };
  std::map<WebKitWebView*, Page> pages_;
};

namespace {

// The whole of a sent file, read on a worker.
Result<std::string> read_sent_file(GUnixFDList* fds, std::uint64_t size) {
  auto text = read_memory_file(fds, static_cast<std::size_t>(size));
  if (text.size() != size) return Error{"malformed request"};
  return text;
}

ipc::Responder responder_for(const std::shared_ptr<BridgeEndpoint::PendingReplies>& pending, JSCValue* value,
                             WebKitScriptMessageReply* reply, WebKitWebView* view) {
  const auto id = pending->add(reply, jsc_value_get_context(value), view);
  return ipc::Responder([weak = std::weak_ptr<BridgeEndpoint::PendingReplies>(pending), id](ipc::Reply answer) {
    auto text = encode_reply(std::move(answer));
    const auto carrier = reply_carrier(text.size());
    if (carrier == ReplyCarrier::Refused) text = encode_reply(ipc::Reply{false, reply_too_large_text(text.size())});
    std::function<void()> send;
    // Written out here, on the thread that answered: the main thread only hands the file over.
    Result<FdListPtr> file = Error{"a short reply"};
    if (carrier == ReplyCarrier::HandedBytes) {
      file = write_memory_file(text);
      if (!file) text = encode_reply(ipc::Reply{false, reply_not_taken_text(file.error())});
    }
    if (file) {
      const auto size = text.size();
      std::string().swap(text);
      auto shared = std::make_shared<FdListPtr>(std::move(file.value()));
      send = [weak, id, shared, size] {
        if (auto table = weak.lock()) table->answer_with_file(id, std::move(*shared), size);
      };
    } else {
      send = [weak, id, shared = std::make_shared<std::string>(std::move(text))] {
        if (auto table = weak.lock()) table->answer(id, std::move(*shared));
      };
    }
    if (on_main_thread())
      send();
    else
      run_on_main(std::move(send));
  });
}

}  // namespace

BridgeEndpoint::BridgeEndpoint(std::string app_origin)
    : app_origin_(std::move(app_origin)),
      key_(random_bridge_key()),
      pending_(std::make_shared<PendingReplies>()),
      sent_(std::make_shared<SentArguments>()) {}

bool BridgeEndpoint::keep_sent_arguments(WebKitWebView* view, WebKitUserMessage* message) {
  if (g_strcmp0(webkit_user_message_get_name(message), page_bytes::kSendArgumentsMessage) != 0) return false;
  auto* parameters = webkit_user_message_get_parameters(message);
  auto* fds = webkit_user_message_get_fd_list(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(page_bytes::kSendArgumentsParameters)) || !fds ||
      g_unix_fd_list_get_length(fds) != 1)
    return true;  // ours, malformed: nothing kept
  const char* token = nullptr;
  guint64 size = 0;
  g_variant_get(parameters, "(&st)", &token, &size);
  sent_->keep(view, token ? token : "", FdListPtr(G_UNIX_FD_LIST(g_object_ref(fds))), size);
  return true;
}

void BridgeEndpoint::forget_page(WebKitWebView* view) { sent_->forget(view); }

std::string BridgeEndpoint::frame_script() const { return message_guard_script(key_); }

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

// What a worker hands back with the arguments it read: kept alive until the request goes on, and
// let go on the main thread only (the calling webview, the posted script value).
struct MainThreadHold {
  std::shared_ptr<WebKitWebView> view;
  GObjectPtr<JSCValue> posted;
};

std::shared_ptr<WebKitWebView> hold_view(WebKitWebView* view) {
  return std::shared_ptr<WebKitWebView>(view ? WEBKIT_WEB_VIEW(g_object_ref(view)) : nullptr,
                                        [](WebKitWebView* v) { if (v) g_object_unref(v); });
}

// On a worker, once the arguments are read: the request goes on from the main thread (or is
// refused from here), and what `hold` keeps is let go there.
void continue_on_main(Result<nlohmann::json> args, ipc::Request request, std::shared_ptr<ipc::Responder> responder,
                      RequestHandler handle, std::shared_ptr<MainThreadHold> hold) {
  const bool parsed = args.ok();
  if (parsed) request.args = std::move(args.value());
  else responder->reject(args.error());
  run_on_main([kept = std::move(hold), request = std::move(request), responder, handle = std::move(handle),
               parsed]() mutable {
    if (parsed) handle(std::move(request), std::move(*responder));
    kept.reset();
  });
}

}  // namespace

void BridgeEndpoint::receive_sent(std::string_view token, const std::string& command, const BridgeSender& sender,
                                  const char* page, const RequestHandler& handle, ipc::Responder responder) const {
  auto file = sent_->take(sender.webview, token);
  if (!file) return responder.reject("malformed request");
  if (auto fits = check_message_length(file->size, command); !fits) return responder.reject(fits.error());
  auto request = request_from(command, nlohmann::json::object(), sender, page);
  auto hold = std::make_shared<MainThreadHold>(MainThreadHold{hold_view(sender.webview), {}});
  auto fds = std::make_shared<FdListPtr>(std::move(file->fds));
  auto shared = std::make_shared<ipc::Responder>(std::move(responder));
  run_in_background([fds, size = file->size, request = std::move(request), shared, handle, hold]() mutable {
    auto args = [&]() -> Result<nlohmann::json> {
      const auto text = QUELVO_TRY(read_sent_file(fds->get(), size));
      return parse_bridge_args(text, request.command);
    }();
    fds.reset();
    continue_on_main(std::move(args), std::move(request), shared, handle, std::move(hold));
  });
}

void BridgeEndpoint::receive(JSCValue* value, WebKitScriptMessageReply* reply, const BridgeSender& sender,
                             const RequestHandler& handle) const {
  auto responder = responder_for(pending_, value, reply, sender.webview);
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
    auto message = split_bridge_message(text ? text.get() : "");
    if (!message) return responder.reject(message.error());
    if (auto token = sent_arguments_token(message.value().args_text))
      return receive_sent(*token, command, sender, page, handle, std::move(responder));
    auto args = parse_bridge_args(message.value().args_text, command);
    if (!args) return responder.reject(args.error());
    return handle(request_from(command, std::move(args.value()), sender, page), std::move(responder));
  }
  // A big message is copied out of the script engine and parsed on a worker: the engine's API
  // takes its own lock, so any thread may read a string from it, and only the brief copy inside
  // the engine holds anything up. The value is let go, and the request goes on, on the main thread,
  // with the webview kept alive for it.
  auto request = request_from(command, nlohmann::json::object(), sender, page);
  auto hold = std::make_shared<MainThreadHold>(
      MainThreadHold{hold_view(sender.webview), GObjectPtr<JSCValue>(JSC_VALUE(g_object_ref(value)))});
  auto shared = std::make_shared<ipc::Responder>(std::move(responder));
  run_in_background([request = std::move(request), shared, handle, hold]() mutable {
    auto args = [&] {
      GCharPtr text(jsc_value_to_string(hold->posted.get()));
      return message_args(text.get(), request.command);
    }();
    continue_on_main(std::move(args), std::move(request), shared, handle, std::move(hold));
  });
}

}  // namespace quelvo::framework
