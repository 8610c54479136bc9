#pragma once
// The framework's own operation groups, registered through the same Registrar as the plugins:
//   event:   listen {event, handler}, unlisten {eventId}, emit {event, payload},
//            emit_to {target, event, payload}
//   webview: create-webview-window {options} (the webview plugin answers the queries)
#include <functional>
#include <string>

#include "framework/app/app.hpp"
#include "framework/app/event_registry.hpp"
#include "framework/plugin.hpp"
#include "framework/result.hpp"

namespace quelvo::framework {

// `events` keeps the listeners; `app` delivers what pages emit. Both outlive the operations.
void register_event_operations(OperationRegistrar& ops, EventRegistry& events, AppHandle& app);

// Creates one window with its webview and loads its page.
using WindowCreator = std::function<Status(const WindowConfig&)>;

// Windows are opened only on pages of `app_origin`.
void register_webview_operations(OperationRegistrar& ops, std::string app_origin, WindowCreator create_window);

}  // namespace quelvo::framework
