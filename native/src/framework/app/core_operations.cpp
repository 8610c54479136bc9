/*
 * Registers the commands by which a page listens for and sends events and opens windows. Each
 * handler reads its arguments from the request, rejects with a text at the first one it cannot
 * use, and otherwise calls the event registry, the app or the window creator before it resolves.
 * Listening and unlistening go to the registry, sending goes through the app.
 */
#include "framework/app/core_operations.hpp"

#include <utility>

#include "framework/app/window_options.hpp"
#include "framework/ipc_args.hpp"

namespace quelvo::framework {

namespace {

// The request's `event`, when it is a valid event name.
Result<std::string> event_name(const ipc::Request& request) {
  auto event = ipc::optional_arg<std::string>(request, "event");
  // An absent event and one that cannot be read both become an empty name, so they meet the same
  // validity check as a given name.
  std::string name = event && event.value() ? *event.value() : std::string();
  if (!is_valid_event_name(name)) return Error{"invalid event name: " + name};
  return name;
}

// The `payload` to deliver, any JSON value; null when absent.
nlohmann::json payload_of(const ipc::Request& request) {
  const auto it = request.args.find("payload");
  return it != request.args.end() ? *it : nlohmann::json();
}

// emit_to's `target`: a window label, or an object with a `label`; empty when neither.
std::string target_label(const ipc::Request& request) {
  // The plain string is tried first: "main" is answered here, while {"label":"main"} fails as a
  // string and is read as an object below. A label that is not a string gives an empty result,
  // which emit_to rejects.
  if (auto label = ipc::optional_arg<std::string>(request, "target"); label && label.value()) return *label.value();
  auto target = ipc::optional_arg<nlohmann::json>(request, "target");
  if (!target || !target.value()) return {};
  auto label = ipc::optional_arg<std::string>(*target.value(), request.command, "label");
  return label && label.value() ? *label.value() : std::string();
}

}  // namespace

// The handlers hold references to events and app, so both must outlive the registrar's use of
// them.
void register_event_operations(OperationRegistrar& ops, EventRegistry& events, AppHandle& app) {
  ops.add("listen", [&events](const ipc::Request& request, ipc::Responder responder) {
    auto event = event_name(request);
    if (!event) return responder.reject(event.error());
    auto handler = ipc::optional_arg<std::uint64_t>(request, "handler");
    // Tests whether an id was given, not its value, so a handler id of 0 is accepted.
    if (!handler || !handler.value()) return responder.reject("listen needs a handler id");
    responder.resolve(events.listen(request.webview_label, event.value(), *handler.value()));
  });
  ops.add("unlisten", [&events](const ipc::Request& request, ipc::Responder responder) {
    auto id = ipc::optional_arg<std::uint64_t>(request, "eventId");
    if (!id || !id.value()) return responder.reject("unlisten needs an eventId");
    // The label comes from the request, not its arguments, so the registry is told which webview
    // asks along with the id.
    events.unlisten(request.webview_label, *id.value());
    responder.resolve(nullptr);
  });
  ops.add("emit", [&app](const ipc::Request& request, ipc::Responder responder) {
    auto event = event_name(request);
    if (!event) return responder.reject(event.error());
    app.emit(event.value(), payload_of(request));
    responder.resolve(nullptr);
  });
  ops.add("emit_to", [&app](const ipc::Request& request, ipc::Responder responder) {
    auto event = event_name(request);
    if (!event) return responder.reject(event.error());
    const auto label = target_label(request);
    if (label.empty()) return responder.reject("emit_to needs a target label");
    app.emit_to(label, event.value(), payload_of(request));
    responder.resolve(nullptr);
  });
}

void register_webview_operations(OperationRegistrar& ops, std::string app_origin, WindowCreator create_window) {
  ops.add("create-webview-window", [app_origin = std::move(app_origin), create_window = std::move(create_window)](
                                       const ipc::Request& request, ipc::Responder responder) {
    const auto it = request.args.find("options");
    // Absent options are parsed as an empty object; a null that was sent is passed on as null.
    auto options = parse_window_options(it != request.args.end() ? *it : nlohmann::json::object(), app_origin);
    if (!options) return responder.reject(options.error());
    if (auto created = create_window(options.value()); !created) return responder.reject(created.error());
    responder.resolve(nullptr);
  });
}

}  // namespace quelvo::framework
