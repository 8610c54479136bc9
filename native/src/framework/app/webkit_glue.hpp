#pragma once
// Thin adapters between the application and GTK/WebKit: answering the app-origin scheme,
// building a toplevel window, delivering one event to a page, deciding permission requests.
// Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/app/app.hpp"

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _WebKitPermissionRequest WebKitPermissionRequest;
typedef struct _GtkWidget GtkWidget;

namespace quelvo::framework {

// Answers one request to the app origin with what `serve` returns (status, headers, bytes).
// A request without a page (no webview, or no URI yet) counts as coming from `app_origin`.
void answer_scheme_request(WebKitURISchemeRequest* request, const SchemeHandler& serve, std::string_view app_origin);

// A toplevel window with the title, default size, minimum size and icon of `config`.
// Owned by GTK until destroyed.
GtkWidget* make_toplevel(const WindowConfig& config, const RgbaIcon& icon);

// Calls the page's delivery function for one listener; the event travels as JSON text in a
// function argument, never as script source.
void deliver_event(WebKitWebView* view, std::uint64_t handler_id, const std::string& message_json);

// Media capture (microphone, camera, screen) for pages of the app origin; every other
// permission request is refused.
void decide_permission(WebKitWebView* view, WebKitPermissionRequest* request, std::string_view app_origin);

}  // namespace quelvo::framework
