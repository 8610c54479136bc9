#include "framework/app/bridge_protocol.hpp"

#include <array>
#include <cstdio>
#include <random>

namespace quelvo::framework {

std::string bridge_script(std::string_view key) {
  std::string script = R"JS((() => {
  "use strict";
  const key = "@KEY@";
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quelvo;
  if (!handler || Object.prototype.hasOwnProperty.call(window, "__QUELVO_IPC__")) return;
  const post = handler.postMessage.bind(handler);
  const callbacks = new Map();
  let nextCallback = 1;
  const invoke = (cmd, args) => {
    let message;
    try {
      message = JSON.stringify({ key, cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return post(message).then(
      (reply) => {
        const r = JSON.parse(reply);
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
  const std::string placeholder = "@KEY@";
  script.replace(script.find(placeholder), placeholder.size(), key);
  return script;
}

std::string_view event_delivery_body() {
  return "const ipc = window.__QUELVO_IPC__; if (ipc && ipc.deliver) ipc.deliver(handler, message);";
}

Result<BridgeMessage> parse_bridge_message(std::string_view text) {
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return Error{"malformed request"};
  const auto key = parsed.find("key");
  const auto cmd = parsed.find("cmd");
  if (key == parsed.end() || !key->is_string() || cmd == parsed.end() || !cmd->is_string())
    return Error{"malformed request"};
  BridgeMessage message{key->get<std::string>(), cmd->get<std::string>(), nlohmann::json::object()};
  if (const auto args = parsed.find("args"); args != parsed.end() && !args->is_null()) {
    if (!args->is_object()) return Error{"the arguments of " + message.command + " must be an object"};
    message.args = *args;
  }
  return message;
}

std::string encode_reply(ipc::Reply reply) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["ok"] = reply.ok;
  out[reply.ok ? "value" : "error"] = std::move(reply.value);
  // Replacement characters for invalid UTF-8 rather than an exception in the reply path.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool is_app_origin_page(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return false;
  const auto rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_trusted_sender(std::string_view main_frame_uri, std::string_view origin, std::string_view presented_key,
                       std::string_view bridge_key) {
  return !bridge_key.empty() && presented_key == bridge_key && is_app_origin_page(main_frame_uri, origin);
}

std::string random_bridge_key() {
  std::random_device device;  // getrandom(2) on Linux
  std::string key;
  for (int i = 0; i < 4; ++i) {
    std::array<char, 9> chunk{};
    std::snprintf(chunk.data(), chunk.size(), "%08x", static_cast<unsigned>(device()));
    key += chunk.data();
  }
  return key;
}

}  // namespace quelvo::framework
