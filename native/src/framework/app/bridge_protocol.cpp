/*
 * Builds the two scripts that run in a page and keeps the rules for the text passing between them
 * and the native side. first_look checks a posted message's length and head, is_trusted_sender its
 * origin and key, and parse_bridge_args turns the rest into JSON. encode_reply makes the text that
 * goes back, and reply_carrier picks its way by length. Length limits and too-large texts come
 * from functions and constants shared by the scripts and the native checks, so a change reaches
 * both.
 */
#include "framework/app/bridge_protocol.hpp"

#include <array>
#include <cstdio>
#include <random>
#include <utility>

#include "framework/bounded_json.hpp"
#include "framework/ipc_args.hpp"
#include "framework/plugin.hpp"
#include "framework/web_process/page_file_bytes.hpp"

namespace quelvo::framework {

// The script stops if the page has no handler or already has a bridge, so running it twice keeps
// the first one and its callbacks. invoke checks the length before it hands long arguments over,
// because the message posted afterwards holds just the mark and token and no longer shows the full
// size.
std::string bridge_script(std::string_view key) {
  std::string script = R"JS((() => {
  "use strict";
  const key = "@KEY@";
  const limits = @LIMITS@;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quelvo;
  if (!handler || Object.prototype.hasOwnProperty.call(window, "__QUELVO_IPC__")) return;
  const post = handler.postMessage.bind(handler);
  const callbacks = new Map();
  let nextCallback = 1;
  const invoke = (cmd, args) => {
    const name = String(cmd);
    if (name.includes("\n")) return Promise.reject("malformed request");
    let text;
    try {
      text = JSON.stringify(args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject(String(e));
    }
    // Key and command first: the native side checks them before it reads the arguments.
    const head = key + "\n" + name + "\n";
    // A message over its command's length never leaves the page: the native side would refuse
    // it by its length too, but only after all of it had crossed to the application.
    const write = name === limits.writeCommand;
    if (head.length + text.length > (write ? limits.writeLimit : limits.otherLimit))
      return Promise.reject(write ? limits.writeText : limits.otherPrefix + name);
    // Long arguments go as a file of this page's process, named by its token (see kSendFunction).
    if (text.length >= limits.sendLength) {
      const send = window["@SEND@"];
      const token = typeof send === "function" ? send(text) : null;
      if (typeof token === "string") text = "\u0001" + token;
    }
    const message = head + text;
    return post(message).then(
      (reply) => {
        // A long reply waits in this page's process as bytes (see reply_carrier).
        if (reply.charCodeAt(0) === 1) {
          const take = window["@TAKE@"];
          const bytes = typeof take === "function" ? take(reply.slice(1)) : null;
          if (!bytes) throw "the reply could not be read";
          reply = new TextDecoder().decode(bytes);
        }
        // A long text may follow the JSON after its first line feed (see encode_reply).
        const end = reply.indexOf("\n");
        const r = JSON.parse(end < 0 ? reply : reply.slice(0, end));
        if (end >= 0 && r.ok) r.value[r.text] = reply.slice(end + 1);
        if (r.ok) return r.value;
        throw r.error;
      },
      (e) => {
        throw typeof e === "string" ? e : String((e && e.message) || e);
      },
    );
  };
  const deliver = (id, message) => {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(JSON.parse(message));
  };
  const bridge = Object.freeze({
    invoke,
    transformCallback(fn, once) {
      const id = nextCallback++;
      callbacks.set(id, { fn, once: !!once });
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
    deliver,
  });
  Object.defineProperty(window, "__QUELVO_IPC__", { value: bridge });
})();
)JS";
  // Dumped JSON is also a JavaScript object literal, so quotes in the texts arrive escaped. The
  // empty command stands for all but the file write: it gives the general limit and a text ending
  // in "for ", to which the script adds the name.
  const nlohmann::json limits = {
      {"writeCommand", kFileWriteCommand},
      {"writeLimit", max_message_length(kFileWriteCommand)},
      {"writeText", too_large_text(kFileWriteCommand)},
      {"otherLimit", max_message_length("")},
      {"otherPrefix", too_large_text("")},
      {"sendLength", kSendArgumentsLength},
  };
  // Replaces the first occurrence only, so a placeholder must stand once in the template. If one
  // is missing, find gives npos and replace throws std::out_of_range.
  const auto fill = [&script](std::string_view placeholder, const std::string& text) {
    script.replace(script.find(placeholder), placeholder.size(), text);
  };
  // Goes between quotes unescaped, which is why the key has to be hex: a quote or backslash would
  // change the script.
  fill("@KEY@", std::string(key));
  fill("@LIMITS@", limits.dump());
  fill("@TAKE@", page_bytes::kTakeFunction);
  fill("@SEND@", page_bytes::kSendFunction);
  return script;
}

// The new postMessage sits on the handlers' prototype, neither writable nor configurable, so a
// later script cannot assign or redefine it there. As in split_bridge_message, key and command
// need at least one character: first < 1 means an empty key, second < first + 2 an empty command.
// A refusal is a resolved promise holding reply text, so the bridge reads it like an ordinary
// error reply.
std::string message_guard_script(std::string_view key) {
  std::string script = R"JS((() => {
  "use strict";
  const key = "@KEY@";
  const limits = @LIMITS@;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const bridge = handlers && handlers.@HANDLER@;
  if (!bridge) return;
  const prototype = Object.getPrototypeOf(bridge);
  const post = prototype.postMessage;
  // The page's scripts run later and may replace any of these; the guard keeps the originals.
  const apply = Reflect.apply;
  const slice = String.prototype.slice;
  const indexOf = String.prototype.indexOf;
  const stringify = JSON.stringify;
  const resolved = Promise.resolve.bind(Promise);
  const defineProperty = Object.defineProperty;
  // The application's own answer to a refused message: {"ok":false,"error":…} (see encode_reply).
  const refuse = (text) => resolved('{"ok":false,"error":' + stringify(text) + "}");
  const judge = (message) => {
    if (typeof message !== "string") return limits.malformed;
    if (message.length > limits.anyLength) return limits.tooLarge;
    const head = apply(slice, message, [0, limits.headLength]);
    const first = apply(indexOf, head, ["\n"]);
    const second = first < 0 ? -1 : apply(indexOf, head, ["\n", first + 1]);
    if (first < 1 || second < first + 2) return limits.malformed;
    const command = apply(slice, head, [first + 1, second]);
    if (apply(slice, head, [0, first]) !== key) return command + limits.notAllowedSuffix;
    if (message.length > limits.postedLength)
      return command === limits.writeCommand ? limits.writeText : limits.otherPrefix + command;
    return null;
  };
  const postMessage = {
    postMessage(message) {
      // Every call is judged, whatever handler it names as `this`: a frame's postMessage applied
      // to another frame's handler must not pass unjudged (the page's world has only the bridge's).
      const refusal = judge(message);
      return refusal === null ? apply(post, this, [message]) : refuse(refusal);
    },
  }.postMessage;
  defineProperty(prototype, "postMessage", { value: postMessage, writable: false, enumerable: true, configurable: false });
})();
)JS";
  const std::string not_allowed_probe = not_allowed_text("");
  // postedLength is 1048576 + 1024 = 1049600 units, well below anyLength. A message between the
  // two with the right key is refused by a text about its own command.
  const nlohmann::json limits = {
      {"anyLength", max_any_message_length()},
      {"postedLength", kMaxPostedLength},
      {"headLength", kMessageHeadLength},
      {"malformed", "malformed request"},
      {"tooLarge", kMessageTooLargeText},
      {"notAllowedSuffix", not_allowed_probe},
      {"writeCommand", kFileWriteCommand},
      {"writeText", too_large_text(kFileWriteCommand)},
      {"otherPrefix", too_large_text("")},
  };
  const auto fill = [&script](std::string_view placeholder, const std::string& text) {
    script.replace(script.find(placeholder), placeholder.size(), text);
  };
  fill("@KEY@", std::string(key));
  fill("@LIMITS@", limits.dump());
  fill("@HANDLER@", kBridgeHandlerName);
  return script;
}

std::string_view event_delivery_body() {
  // Does nothing where the bridge was not installed. deliver ignores an id without a callback, so
  // an event for a removed listener is dropped.
  return "const ipc = window.__QUELVO_IPC__; if (ipc && ipc.deliver) ipc.deliver(handler, message);";
}

Result<BridgeMessage> split_bridge_message(std::string_view text) {
  const auto first = text.find('\n');
  if (first == std::string_view::npos) return Error{"malformed request"};
  const auto second = text.find('\n', first + 1);
  if (second == std::string_view::npos) return Error{"malformed request"};
  // For "ab\nping\n{}" first is 2 and second is 7: key "ab", command the 4 characters from index
  // 3, arguments "{}". Later line feeds belong to the arguments, which may be empty.
  BridgeMessage message{text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1)};
  if (message.key.empty() || message.command.empty()) return Error{"malformed request"};
  return message;
}

namespace {
// Key, command, the JSON around the path and the data: a generous 64 KiB besides the base64.
constexpr std::size_t kWriteMessage = (kMaxFileWriteBytes + 2) / 3 * 4 + 64 * 1024;
constexpr std::size_t kOtherMessage = 64u * 1024u * 1024u;
// max_any_message_length answers with the write limit alone, so that must be the larger: 357979480
// units against 67108864.
static_assert(kWriteMessage >= kOtherMessage);
}  // namespace

std::size_t max_message_length(std::string_view command) {
  return command == kFileWriteCommand ? kWriteMessage : kOtherMessage;
}

std::size_t max_any_message_length() { return kWriteMessage; }

std::string too_large_text(std::string_view command) {
  if (command == kFileWriteCommand)
    return "the data is too large to write (at most " + std::to_string(kMaxFileWriteBytes) + " bytes)";
  return "the request is too large for " + std::string(command);
}

Status check_message_length(std::size_t length, std::string_view command) {
  if (length > max_message_length(command)) return Error{too_large_text(command)};
  return ok_status();
}

Result<MessageHead> first_look(std::size_t length, const std::function<std::string()>& read_head) {
  if (length > max_any_message_length()) return Error{kMessageTooLargeText};
  const auto head_text = read_head();
  // The head may end in the middle of the arguments, which are not used here. Both line feeds must
  // fall inside it, or the message counts as malformed.
  auto head = split_bridge_message(head_text);
  if (!head) return Error{head.error()};
  // Copied because the views point into head_text, which ends with this function.
  return MessageHead{std::string(head.value().key), std::string(head.value().command)};
}

Result<nlohmann::json> parse_bridge_args(std::string_view text, std::string_view command) {
  if (text.empty()) return nlohmann::json::object();
  auto parsed = parse_bounded_json(text);
  if (!parsed) {
    if (parsed.error() == kJsonTooDeepText) return Error{ipc::invalid_arguments_message(command, "args", parsed.error())};
    return Error{"malformed request"};
  }
  if (parsed.value().is_null()) return nlohmann::json::object();
  if (!parsed.value().is_object()) return Error{"the arguments of " + std::string(command) + " must be an object"};
  return std::move(parsed.value());
}

std::string encode_reply(ipc::Reply reply) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["ok"] = reply.ok;
  // An error reply carries no text even with text_key set, as the page attaches one only when ok
  // is true.
  const bool has_text = reply.ok && !reply.text_key.empty();
  out[reply.ok ? "value" : "error"] = std::move(reply.value);
  if (has_text) out["text"] = reply.text_key;
  // Replacement characters for invalid UTF-8 rather than an exception in the reply path.
  std::string encoded = out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!has_text) return encoded;
  // The JSON text never holds a raw line feed, so the first one ends it; the text follows as is.
  encoded.reserve(encoded.size() + 1 + reply.text.size());
  // With value {"n":1}, key "body" and text "x", the JSON ends in "text":"body"} and x follows the
  // line feed; the page then sets value.body to x. So the value has to be an object whenever a
  // text is sent.
  encoded += '\n';
  encoded += reply.text;
  return encoded;
}

std::optional<std::string_view> sent_arguments_token(std::string_view args_text) {
  if (args_text.empty() || args_text.front() != kSentArgumentsMark) return std::nullopt;
  // A mark with nothing after it gives an empty token, not nullopt, so it still counts as
  // arguments sent as a file.
  return args_text.substr(1);
}

ReplyCarrier reply_carrier(std::size_t length) {
  // 1048575 bytes still go as a string; from 1048576 on they are handed over or refused.
  if (length < kHandOverReplyLength) return ReplyCarrier::ScriptString;
  return length <= page_bytes::kMaxBytes ? ReplyCarrier::HandedBytes : ReplyCarrier::Refused;
}

std::string reply_too_large_text(std::size_t length) {
  return "the reply is too large for the page (" + std::to_string(length) + " bytes, at most " +
         std::to_string(page_bytes::kMaxBytes) + ")";
}

std::string reply_not_taken_text(std::string_view reason) {
  return "the page could not take the reply (" + std::string(reason) + ")";
}

bool is_app_origin_page(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return false;
  const auto rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_trusted_sender(std::string_view main_frame_uri, std::string_view origin, std::string_view presented_key,
                       std::string_view bridge_key) {
  // Without the first test, an empty presented key would match a bridge key that was never set.
  return !bridge_key.empty() && presented_key == bridge_key && is_app_origin_page(main_frame_uri, origin);
}

std::string random_bridge_key() {
  std::random_device device;  // getrandom(2) on Linux
  std::string key;
  for (int i = 0; i < 4; ++i) {
    // Eight digits and the terminating zero. Padding keeps leading zeros, so 0x2a becomes 0000002a
    // and four rounds give 32 characters.
    std::array<char, 9> chunk{};
    std::snprintf(chunk.data(), chunk.size(), "%08x", static_cast<unsigned>(device()));
    key += chunk.data();
  }
  return key;
}

}  // namespace quelvo::framework
