#pragma once
// The page side of the IPC bridge and the message format between it and the native side.
// Pure functions; the WebKit side is in bridge_endpoint.cpp.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/ipc.hpp"
#include "framework/result.hpp"

namespace quelvo::framework {

// Name of the script message handler the bridge posts to.
inline constexpr const char* kBridgeHandlerName = "quelvo";

// The user script injected at document start into top frames of the app origin. `key` is the
// per-process bridge key; only this script's closure holds it, so frames that merely see the
// message handler (iframes, other worlds) cannot make requests that pass the sender check.
// `key` must be plain hex.
std::string bridge_script(std::string_view key);

// Body of the function called (with the arguments `handler` and `message`) to deliver one
// event to a page listener. `message` is the event as JSON text, parsed in the page.
std::string_view event_delivery_body();

// One request as the bridge posts it: "<key>\n<command>\n<arguments as JSON text>". The key
// and the command come first, so the sender is checked before anything of the arguments is
// read. The views point into the posted text.
struct BridgeMessage {
  std::string_view key;
  std::string_view command;
  std::string_view args_text;
};
Result<BridgeMessage> split_bridge_message(std::string_view text);

// How much of a posted message is read first, for its key and command.
inline constexpr int kMessageHeadLength = 1024;
// Messages whose arguments are longer than this are parsed on a worker.
inline constexpr std::size_t kParseOnMainLimit = 1u << 20;
// The largest file a page may write, and so the largest message it needs to send (base64).
inline constexpr std::size_t kMaxFileWriteBytes = 256u * 1024u * 1024u;
// The command whose messages may be that long.
inline constexpr std::string_view kFileWriteCommand = "plugin:fs|write-file";

// The longest message (in UTF-16 units, as the page's string counts) accepted for `command`:
// room for a file write's base64 text for kFileWriteCommand, far less for anything else.
std::size_t max_message_length(std::string_view command);
// The longest message any command accepts.
std::size_t max_any_message_length();
// The rejection of a message over the length of its command.
std::string too_large_text(std::string_view command);
// The rejection of a message longer than any command accepts, refused before its command is read.
inline constexpr const char* kMessageTooLargeText = "the request is too large";
// Whether a message of `length` units fits `command`; the rejection text when it does not.
Status check_message_length(std::size_t length, std::string_view command);

// Key and command of a posted message, read from its head.
struct MessageHead {
  std::string key;
  std::string command;
};

// The first look at a posted message of `length` units, before any of it is copied whole: one
// longer than any command accepts is refused on its length alone (`read_head` is not called);
// otherwise `read_head` gives its first kMessageHeadLength units, which must hold key and command.
Result<MessageHead> first_look(std::size_t length, const std::function<std::string()>& read_head);

// Arguments at least this long go to the application as a memory file of the page's process
// rather than inside the posted message (see page_bytes::kSendFunction); the message then carries
// kSentArgumentsMark and the file's token in their place.
inline constexpr std::size_t kSendArgumentsLength = kParseOnMainLimit;
inline constexpr char kSentArgumentsMark = '\x01';  // never the first byte of a JSON text
// The token of arguments sent as a file, or nothing when `args_text` holds the arguments themselves.
std::optional<std::string_view> sent_arguments_token(std::string_view args_text);

// The arguments of `command`: a JSON object (empty text or null: no arguments). Text nested
// deeper than kMaxJsonDepth is refused with the invalid-arguments text before it is parsed.
Result<nlohmann::json> parse_bridge_args(std::string_view text, std::string_view command);

// The reply as the page's bridge reads it: {"ok":true,"value":…} or {"ok":false,"error":"…"}.
// A reply's long text follows as {"ok":true,"value":…,"text":"<key>"}, a line feed and the text
// itself, unescaped: its size is the text's size plus the JSON's, whatever bytes it holds.
// Takes the reply over, so a large value is not copied on its way into the text.
std::string encode_reply(ipc::Reply reply);

// How a reply of `length` bytes (encode_reply's text) reaches the page. A long one would cost the
// main thread a script string of its size and its copy into the page's process, so it is written
// to a file on the thread that answered, and the page's web process reads it (as files handed to
// the page are): the page gets kHandedReplyMark followed by the token it takes the bytes by, and
// decodes them itself. Up to the most the page's process holds at once; a longer one is refused
// (Refused), as is a long one the page's process does not take: no long reply ever becomes a
// script string on the main thread.
enum class ReplyCarrier { ScriptString, HandedBytes, Refused };
inline constexpr std::size_t kHandOverReplyLength = 1u << 20;
inline constexpr char kHandedReplyMark = '\x01';  // never the first byte of a JSON text
ReplyCarrier reply_carrier(std::size_t length);
// The rejection of a reply of `length` bytes, longer than the page's process may hold.
std::string reply_too_large_text(std::size_t length);
// The rejection of a long reply the page's process did not take, with its reason.
std::string reply_not_taken_text(std::string_view reason);

// The longest message a page posts itself: arguments shorter than kSendArgumentsLength and a head
// within kMessageHeadLength. Anything longer goes as a memory file (see kSendArgumentsLength).
inline constexpr std::size_t kMaxPostedLength = kSendArgumentsLength + kMessageHeadLength;

// A script the application's web-process module runs in every frame as its window object is made,
// before any script of the page: it puts a guard in front of the message handlers' postMessage
// (the only way a message reaches the application), so a message to the bridge's handler is judged
// where it was posted, by the same rules and texts as receive() and first_look: not a string,
// longer than any command accepts, a head without key and command, a key other than `key`, or
// longer than kMaxPostedLength. A refused message never leaves the page's process: WebKit would
// copy the whole of it into the application's main thread before any handler sees it. The page
// gets the refusal as receive() answers it. `key` must be plain hex.
std::string message_guard_script(std::string_view key);

// True when `uri` is a page of the app origin `origin` (exact scheme and host).
bool is_app_origin_page(std::string_view uri, std::string_view origin);

// The sender check: the webview's main frame shows an app-origin page and the request carries
// the bridge key.
bool is_trusted_sender(std::string_view main_frame_uri, std::string_view origin, std::string_view presented_key,
                       std::string_view bridge_key);

// 32 hex characters from the system's random source.
std::string random_bridge_key();

}  // namespace quelvo::framework
