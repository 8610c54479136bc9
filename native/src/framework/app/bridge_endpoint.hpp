#pragma once
// The native end of the IPC bridge. A window's content manager gets the bridge script and the
// script message handler; each message posted by its page becomes an ipc::Request with a
// Responder that carries the one answer back to the page (from any thread). Malformed
// messages and messages from untrusted senders are answered here and go no further.
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/ipc.hpp"
#include "framework/result.hpp"

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCValue JSCValue;
typedef struct _WebKitUserMessage WebKitUserMessage;

namespace quelvo::framework {

// The page that posted a message: its window label (also the webview's) and its webview.
struct BridgeSender {
  std::string_view label;
  WebKitWebView* webview = nullptr;
};

using RequestHandler = std::function<void(ipc::Request, ipc::Responder)>;

class BridgeEndpoint {
 public:
  // `app_origin`: only pages of this origin reach the native side. Makes a fresh bridge key.
  explicit BridgeEndpoint(std::string app_origin);

  // Injects the bridge script into the top frames of app-origin pages of `content` and registers
  // the message handler; the caller connects "script-message-with-reply-received::<handler>".
  Status install(WebKitUserContentManager* content) const;

  // The script the web-process module runs in every frame: the guard that judges a message to the
  // bridge where it was posted (see message_guard_script).
  std::string frame_script() const;

  // One posted message: checks its form, its sender and key, and only then reads its arguments
  // (nesting bounded); hands the request to `handle`.
  void receive(JSCValue* value, WebKitScriptMessageReply* reply, const BridgeSender& sender,
               const RequestHandler& handle) const;

  // A user message of `view`'s page: the long arguments of a request to come, sent as a memory
  // file; kept until that request names them, or until the page goes. False for other messages.
  bool keep_sent_arguments(WebKitWebView* view, WebKitUserMessage* message);
  // The page of `view` reloaded or closed: arguments it sent and never named are dropped.
  void forget_page(WebKitWebView* view);

  // The WebKit side of the requests still waiting for their answer (main thread only).
  class PendingReplies;
  // Arguments sent as files, waiting for their requests (main thread only).
  class SentArguments;

 private:
  // A request whose arguments came as a file: checked by the file's size in bytes, then read and
  // parsed on a worker.
  void receive_sent(std::string_view token, const std::string& command, const BridgeSender& sender, const char* page,
                    const RequestHandler& handle, ipc::Responder responder) const;

  std::string app_origin_;
  std::string key_;
  std::shared_ptr<PendingReplies> pending_;
  std::shared_ptr<SentArguments> sent_;
};

}  // namespace quelvo::framework
