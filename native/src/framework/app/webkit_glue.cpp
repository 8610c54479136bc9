/*
 * Translates between WebKit's and GTK's objects and the application's own types, leaving the
 * decisions to the navigation policy and the serving to the handler passed in. A link or a
 * window.open is judged before its frame is known and may spend the window's gesture allowance;
 * the response is judged again with its frame named, and a page the main frame has committed is
 * checked a last time. The gesture watcher supplies the messages that tell the application of a
 * press, so it has to be installed before the first page loads.
 */
#include "framework/app/webkit_glue.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <utility>
#include <vector>

#include "framework/app/bridge_protocol.hpp"
#include "framework/app/navigation.hpp"
#include "framework/app/window_options.hpp"
#include "framework/gobject_ptr.hpp"

namespace quelvo::framework {

namespace {

using Buffer = std::vector<std::uint8_t>;

// The temporary unique_ptr deletes the vector at the end of the statement; this is the counterpart
// of the body.release() below.
void free_buffer(gpointer data) { std::unique_ptr<Buffer>(static_cast<Buffer*>(data)); }

void set_icon(GtkWindow* window, const RgbaIcon& icon) {
  // The pixels must be exactly four bytes each with no row padding: a 32 by 32 icon needs 4096
  // bytes. Anything else leaves the window without this icon, because the pixbuf would read past
  // the data or show skewed rows. Widening before the multiplication keeps large sizes from
  // overflowing int.
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.pixels.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4)
    return;
  // g_bytes_new copies the pixels, so the pixbuf does not depend on `icon` after this call.
  GBytesPtr bytes(g_bytes_new(icon.pixels.data(), icon.pixels.size()));
  auto pixbuf = adopt(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
  gtk_window_set_icon(window, pixbuf.get());
}

}  // namespace

void answer_scheme_request(WebKitURISchemeRequest* request, const SchemeHandler& serve, std::string_view app_origin,
                           std::string window_label) {
  SchemeRequest in;
  in.uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  in.method = method ? method : "GET";
  auto* view = webkit_uri_scheme_request_get_web_view(request);
  // This is the address of the view's main page, even when a subframe or a script made the
  // request.
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
  in.main_frame_uri = page ? page : "";
  in.window_label = std::move(window_label);
  in.page_origin = page ? origin_of_uri(page) : std::string();
  // Also covers a page whose address yields no origin, so page_origin is filled in either way.
  if (in.page_origin.empty()) in.page_origin = std::string(app_origin);
  if (SoupMessageHeaders* sent = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, sent);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) in.headers.emplace_back(name, value);
  }
  // Without a handler the page gets an empty 404 rather than a request left hanging.
  auto out = serve ? serve(in) : SchemeResponse{404, {}, {}, {}, -1};

  GObjectPtr<GInputStream> stream = std::move(out.stream);
  gint64 size = out.stream_size;
  // A stream from the handler wins, with the size it states; the body is used only when there is
  // no stream.
  if (!stream) {
    // The response reads straight from the buffer the handler produced; GLib frees it.
    size = static_cast<gint64>(out.body.size());
    // The bytes move to the heap because WebKit may read the stream after this function has
    // returned. The size is taken before the move, which empties out.body, and the data pointer
    // before release() gives up the vector.
    auto body = std::make_unique<Buffer>(std::move(out.body));
    const auto* data = body->data();
    GBytesPtr bytes(g_bytes_new_with_free_func(data, static_cast<gsize>(size), free_buffer, body.release()));
    stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  }
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(out.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : out.headers) {
    // WebKit takes the content type through its own setter, so the header is passed there as well
    // as in the list. Header names compare without regard to case, so "content-type" is found too.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

GtkWidget* make_toplevel(const WindowConfig& config, const RgbaIcon& icon) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!widget) return nullptr;
  auto* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  // One positive minimum is enough to set the hint; the other is passed on as it is.
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  set_icon(window, icon);
  return widget;
}

void deliver_event(WebKitWebView* view, std::uint64_t handler_id, const std::string& message_json) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  // JavaScript numbers are doubles, so the id travels as one; ids up to 2^53 arrive exactly.
  g_variant_builder_add(&arguments, "{sv}", "handler", g_variant_new_double(static_cast<double>(handler_id)));
  g_variant_builder_add(&arguments, "{sv}", "message", g_variant_new_string(message_json.c_str()));
  const auto body = event_delivery_body();
  // No callback is given: delivery is not waited for, and an error in the page's function is not
  // reported here. The call consumes the floating arguments variant, so nothing is left to free.
  webkit_web_view_call_async_javascript_function(view, body.data(), static_cast<gssize>(body.size()),
                                                 g_variant_builder_end(&arguments), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

std::string decide_permission(WebKitWebView* view, WebKitPermissionRequest* request, std::string_view app_origin) {
  const char* uri = webkit_web_view_get_uri(view);
  const auto origin = origin_of_uri(uri ? uri : "");
  // Stays false for request types not named below, which are therefore denied and reported by
  // their GObject type name.
  bool allow = false;
  std::string what = G_OBJECT_TYPE_NAME(request);
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // `origin` is held as a view, so the local string has to outlive `asked`.
    const MediaRequest asked{origin, webkit_user_media_permission_is_for_audio_device(media) != FALSE,
                             webkit_user_media_permission_is_for_video_device(media) != FALSE,
                             webkit_user_media_permission_is_for_display_device(media) != FALSE};
    allow = grant_media_capture(asked, app_origin);
    what = std::string("capture") + (asked.audio ? " audio" : "") + (asked.video ? " video" : "") +
           (asked.display ? " display" : "");
  } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    allow = origin == app_origin;  // names of the devices, for choosing a microphone
    what = "device list";
  }
  // The request is answered before returning, so the caller has only the text to use, for example
  // "capture audio video: refused".
  if (allow) webkit_permission_request_allow(request);
  else webkit_permission_request_deny(request);
  return what + (allow ? ": allowed" : ": refused");
}

bool apply_navigation_policy(WebKitPolicyDecision* decision, int type, std::string_view app_origin,
                             GestureAllowance& allowance, const OutboundHandler& outbound) {
  NavigationRequest request;
  std::string uri;
  switch (static_cast<WebKitPolicyDecisionType>(type)) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      auto* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      uri = text ? text : "";
      request.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
      request.user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const char* text = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
      uri = text ? text : "";
      // An action leaves the frame Unknown; only here is it named. A data: document that passed as
      // an action is therefore refused now if it is headed for the main frame.
      request.frame =
          webkit_response_policy_decision_is_main_frame_main_resource(response) ? FrameScope::Main : FrameScope::Sub;
      break;
    }
    default:
      // Returning false without touching the decision lets WebKit apply its default.
      return false;
  }
  // Set only after the switch, because request.uri is a view into `uri` and assigning the string
  // later could leave it dangling.
  request.uri = uri;
  // Only a look without a frame (the user's action itself) may send a URL out, and only it draws
  // on the allowance; a response look never finds a gesture.
  const auto verdict = request.frame == FrameScope::Unknown ? decide_outbound(request, app_origin, allowance)
                                                            : decide_navigation(request, app_origin);
  switch (verdict) {
    case NavigationDecision::Allow:
      return false;  // WebKit's default: use (or download what it cannot show)
    case NavigationDecision::OpenExternally:
    // Both verdicts stop the load inside the app; `outbound` learns from the verdict whether to
    // open the URL or only to report the refusal.
    case NavigationDecision::RefuseNoGesture:
      webkit_policy_decision_ignore(decision);
      if (request.frame == FrameScope::Unknown) outbound(uri, verdict);
      return true;
    // Refused without telling `outbound`: for example a file: link, or a web address reached with
    // no user gesture.
    case NavigationDecision::Refuse:
      webkit_policy_decision_ignore(decision);
      return true;
  }
  return false;
}

Status watch_user_gestures(WebKitUserContentManager* content) {
  // The script and its message handler must name the same world, since the handler is visible only
  // in the world it is registered for.
  static constexpr const char* kWorld = "quelvo-gestures";
  // Capturing on the window, registered before any page script: it runs before the page's own
  // listeners, and its message goes out before any request those listeners make.
  const std::string script = std::string(R"js((() => {
  const handler = window.webkit.messageHandlers.)js") + kGestureMessageHandler + R"js(;
  const post = () => handler.postMessage(0);
  window.addEventListener("pointerdown", (e) => { if (e.isTrusted) post(); }, true);
  window.addEventListener("keydown", (e) => { if (e.isTrusted && e.key !== "Escape") post(); }, true);
})();)js";
  UserScriptPtr watcher(webkit_user_script_new_for_world(script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr,
                                                         nullptr));
  // The manager keeps its own reference to the script, so `watcher` may drop its own on return.
  webkit_user_content_manager_add_script(content, watcher.get());
  // Registration fails when the name is already taken in this world, so this function can succeed
  // only once for each content manager.
  if (!webkit_user_content_manager_register_script_message_handler_in_world(content, kGestureMessageHandler, kWorld))
    return Error{"failed to register the gesture watcher"};
  return ok_status();
}

void apply_new_window_policy(WebKitNavigationAction* action, std::string_view app_origin, GestureAllowance& allowance,
                             const OutboundHandler& outbound) {
  const char* text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = text ? text : "";
  // Being marked as a new window, the request cannot come out as Allow. A window.open on an app
  // page gives Refuse: nothing opens, `outbound` is not called and the allowance is untouched.
  const NavigationRequest request{uri, true, webkit_navigation_action_is_user_gesture(action) != FALSE};
  const auto verdict = decide_outbound(request, app_origin, allowance);
  if (verdict == NavigationDecision::OpenExternally || verdict == NavigationDecision::RefuseNoGesture)
    outbound(uri, verdict);
}

bool keep_main_frame_on_app(WebKitWebView* view, const std::string& start_url, std::string_view app_origin) {
  const char* text = webkit_web_view_get_uri(view);
  const std::string uri = text ? text : "";
  // With the frame given as Main and no gesture, only app-origin pages pass; about:srcdoc and
  // data:, which an Unknown frame lets through, fail here. No allowance is involved, so this check
  // cannot use up a gesture.
  if (decide_navigation(NavigationRequest{uri, false, false, FrameScope::Main}, app_origin) == NavigationDecision::Allow)
    return false;
  auto* back = webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(view));
  const char* previous = back ? webkit_back_forward_list_item_get_uri(back) : nullptr;
  // Going back is chosen only when the previous entry is an app page; another foreign page there
  // would just bring the view here again. With no previous entry, or a foreign one, the start page
  // is loaded.
  if (previous && is_app_origin_page(previous, app_origin)) webkit_web_view_go_back(view);
  else webkit_web_view_load_uri(view, start_url.c_str());
  return true;
}

}  // namespace quelvo::framework
