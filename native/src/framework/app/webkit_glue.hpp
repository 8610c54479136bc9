#pragma once
// Thin adapters between the application and GTK/WebKit: answering the app-origin scheme,
// building a toplevel window, delivering one event to a page, deciding permission requests.
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "framework/app/app.hpp"
#include "framework/app/navigation.hpp"

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _WebKitPermissionRequest WebKitPermissionRequest;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _WebKitNavigationAction WebKitNavigationAction;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace quelvo::framework {

// Answers one request to the app origin with what `serve` returns (status, headers, bytes or a
// stream). A request without a page (no webview, or no URI yet) counts as coming from
// `app_origin` for its response headers; `window_label` names the application window whose
// webview asked (empty when none did).
void answer_scheme_request(WebKitURISchemeRequest* request, const SchemeHandler& serve, std::string_view app_origin,
                           std::string window_label);

// A toplevel window with the title, default size, minimum size and icon of `config`.
// Owned by GTK until destroyed.
GtkWidget* make_toplevel(const WindowConfig& config, const RgbaIcon& icon);

// Calls the page's delivery function for one listener; the event travels as JSON text in a
// function argument, never as script source.
void deliver_event(WebKitWebView* view, std::uint64_t handler_id, const std::string& message_json);

// Microphone capture (and the device list) for pages of `app_origin`; cameras, screens and
// every other permission request are refused. Says what was asked and the answer.
std::string decide_permission(WebKitWebView* view, WebKitPermissionRequest* request, std::string_view app_origin);

// Receives each URL a look would send out of the app, with the verdict of the window's gesture
// allowance: OpenExternally (hand it to the system browser) or RefuseNoGesture (nothing opens).
using OutboundHandler = std::function<void(const std::string& url, NavigationDecision verdict)>;

// Applies the navigation policy to one policy decision of a view (`type` is a
// WebKitPolicyDecisionType): navigation and new-window actions are looked at with the frame
// unknown and draw on the window's `allowance`, responses with the frame WebKit names. Returns
// true when it decided, false for the decisions it leaves to WebKit.
bool apply_navigation_policy(WebKitPolicyDecision* decision, int type, std::string_view app_origin,
                             GestureAllowance& allowance, const OutboundHandler& outbound);

// Watches every frame of the pages of `content` for the user's gestures (a press of a pointer,
// a key other than Escape; events the page itself dispatches do not count) and posts each to the
// script message handler `kGestureMessageHandler`, from a script world of its own that page
// scripts cannot reach, so a page cannot make one up. Connect to
// "script-message-received::<kGestureMessageHandler>" to hear them; each arrives before anything
// the page's own handlers for that event ask of the view.
inline constexpr const char* kGestureMessageHandler = "quelvoGesture";
Status watch_user_gestures(WebKitUserContentManager* content);

// window.open: never a window of its own; a URL the user asked for goes to `outbound`, drawing on
// the window's `allowance` as links do.
void apply_new_window_policy(WebKitNavigationAction* action, std::string_view app_origin, GestureAllowance& allowance,
                             const OutboundHandler& outbound);

// Called when the main frame committed a page. A page outside the app origin (one no earlier
// look could stop, such as about:srcdoc) is left again at once: back to the app page before
// it, or to `start_url`. Returns true when it had to.
bool keep_main_frame_on_app(WebKitWebView* view, const std::string& start_url, std::string_view app_origin);

}  // namespace quelvo::framework
