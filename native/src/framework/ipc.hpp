#pragma once
// What one page request looks like on the native side, and how it is answered.
//
// A page calls `window.__QUELVO_IPC__.invoke(cmd, args)`. The bridge turns that into a
// `Request` and hands it, together with a `Responder`, either to the command dispatcher
// (plain command names such as "kv_get") or to a plugin operation
// ("plugin:<group>|<operation>", e.g. "plugin:shell|open").
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/result.hpp"

// Owned by the toolkit; only valid on the main thread.
typedef struct _WebKitWebView WebKitWebView;

namespace quelvo::ipc {

struct Request {
  std::string command;                              // "kv_get" or "plugin:shell|open"
  nlohmann::json args = nlohmann::json::object();   // always a JSON object
  std::string window_label;                         // "main", "viewer-…"
  std::string webview_label;                        // equal to the window label (one webview per window)
  std::string origin;                               // the calling page's origin, e.g. "quelvo-app://localhost"
  WebKitWebView* webview = nullptr;                 // the calling webview; null in unit tests
};

struct Reply {
  bool ok = true;
  // The resolved value, or (when !ok) the rejection text as a JSON string. Ordered, so a reply
  // object keeps its keys in the order the command wrote them.
  nlohmann::ordered_json value;
  // A long text that crosses to the page beside the JSON instead of inside it, so none of its
  // bytes is escaped; the page sets `value[text_key]` to it. Empty key: no such text.
  std::string text_key = {};
  std::string text = {};
};

// Answers one request exactly once. Move-only.
//
// resolve()/reject() may be called from any thread: the sink given by the bridge carries the
// reply back to the page through the main loop. The first answer wins; later ones are ignored.
// A Responder destroyed without an answer rejects with a fixed text, so a page promise never hangs.
class Responder {
 public:
  using Sink = std::function<void(Reply)>;

  explicit Responder(Sink sink);
  Responder(Responder&&) noexcept;  // defined where State is complete
  Responder& operator=(Responder&&) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(nlohmann::ordered_json value);  // plain nlohmann::json converts implicitly
  void reject(std::string message);
  // Resolves with `value` (an object) whose member `key` is `text`, carried unescaped.
  void resolve_with_text(nlohmann::ordered_json value, std::string key, std::string text);

 private:
  void send(Reply reply);
  struct State;
  std::unique_ptr<State> state_;
};

// Resolves with the result's value, or rejects with its error text.
void answer(Responder& responder, Result<nlohmann::ordered_json> result);

// Text of the reply a Responder sends when it is dropped unanswered.
inline constexpr const char* kNoAnswerText = "the command ended without an answer";

}  // namespace quelvo::ipc
