/*
 * Runs the GTK and WebKit application from plugin setup to exit code. AppBuilder gathers plugins
 * and a command handler and moves them into an Application, whose run registers operations, sets
 * up plugins, creates the web context and windows, and enters the main loop. WebKit and GTK
 * signals arrive in static handlers that get their AppWindow or Application as user data. Page
 * requests pass through the bridge to the operation table, while events go the other way through
 * deliver. URLs leaving a window share that window's gesture allowance.
 */
#include "framework/app/app.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include "framework/app/bridge_endpoint.hpp"
#include "framework/app/bridge_protocol.hpp"
#include "framework/app/connection_hints.hpp"
#include "framework/app/core_operations.hpp"
#include "framework/app/event_registry.hpp"
#include "framework/app/navigation.hpp"
#include "framework/app/operation_table.hpp"
#include "framework/app/test_hooks.hpp"
#include "framework/app/webkit_glue.hpp"
#include "framework/app/window_options.hpp"
#include "framework/gobject_ptr.hpp"
#include "framework/main_loop.hpp"
#include "framework/page_file_bytes.hpp"
#include "framework/system_browser.hpp"

namespace quelvo::framework {

namespace {

class Application;

// One window with its single webview; the webview carries the window's label.
struct AppWindow {
  // Lets the static signal handlers, which receive just the AppWindow, reach the application. It
  // stays valid because the Application's destructor destroys the windows first.
  Application* app = nullptr;
  std::string label;
  std::string start_url;             // the app page the window opened on
  GtkWidget* window = nullptr;       // owned by GTK (toplevel) until destroyed
  WebKitWebView* webview = nullptr;  // owned by the window
  // The entry's own reference, so that on_window_destroyed can still disconnect handlers from the
  // manager while the window is being taken down.
  GObjectPtr<WebKitUserContentManager> content;
  GestureAllowance gestures;  // one URL out per gesture, by whichever way it leaves this window
};

// Owns what one run needs and serves as the AppHandle that plugins receive. Its windows and
// webviews belong to the main thread; deliver checks for that and moves itself there.
class Application final : public AppHandle {
 public:
  // identity_, authority_ and bridge_ are initialised from context_ and not from the parameter,
  // which has been moved from by then. Members are initialised in the order of their declaration,
  // so context_ must stay declared before these three.
  Application(bool automation, Context context, std::vector<PluginPtr> plugins, CommandHandler commands,
              std::vector<std::string> argv)
      : automation_(automation),
        context_(std::move(context)),
        plugins_(std::move(plugins)),
        commands_(std::move(commands)),
        argv_(std::move(argv)),
        identity_{context_.config.identifier, context_.config.product_name, context_.config.version},
        authority_(context_.authority),
        bridge_(context_.config.app_origin) {}

  ~Application() override {
    // Destroying a window runs on_window_destroyed, which removes its entry from windows_ and so
    // brings the loop to its end. The flag stops that handler from calling exit for the last
    // window. This has to happen in the destructor's body, while the members the handler uses
    // still exist.
    shutting_down_ = true;
    while (!windows_.empty()) gtk_widget_destroy(windows_.back()->window);
  }

  // The order of steps matters. Operations and plugins are registered before a window exists, so a
  // page's first request already finds them. Plugins are set up before GTK starts, which lets one
  // of them end the run without a display; window() and webview() return null to them during
  // setup.
  Result<int> run() {
    if (!authority_) return Error{"the application context has no access authority"};
    loop_.reset(g_main_loop_new(nullptr, FALSE));
    register_core_operations();
    for (auto& plugin : plugins_) {
      const auto name = plugin->name();
      // A plugin without an entry in the settings receives a null JSON value.
      const auto settings = context_.config.plugin_settings.contains(name) ? context_.config.plugin_settings[name]
                                                                           : nlohmann::json();
      auto registrar = operations_.registrar(name);
      plugin->setup(*this, settings, registrar);
      // The loop is not running yet, so a plugin's call to exit has just stored its code. Later
      // plugins are then not set up.
      if (exit_code_) return *exit_code_;
    }
    // gtk_init_check reports a display that cannot be opened, where gtk_init would end the
    // process, so the caller gets an Error.
    if (!gtk_init_check(nullptr, nullptr)) return Error{"failed to initialise GTK: cannot open display"};
    QUELVO_TRY(create_web_context());
    for (const auto& config : context_.config.windows) {
      QUELVO_TRY(create_window(config));
    }
    test_hooks::marker("windows created pid=" + std::to_string(getpid()));
    // SIGTERM (the session ending, `kill`) ends the run as closing the last window does, so what
    // the commands started is stopped and cleaned up on the way out.
    const guint terminate = g_unix_signal_add(
        SIGTERM,
        [](gpointer self) -> gboolean {
          static_cast<Application*>(self)->exit(0);
          return G_SOURCE_CONTINUE;
        },
        this);
    // An exit asked for while the windows were being created found no running loop to quit.
    // Entering the loop now would lose that request.
    if (!exit_code_) g_main_loop_run(loop_.get());
    // The handler holds a raw pointer to this object, so it is removed before run returns. Since
    // it returns G_SOURCE_CONTINUE, the source still exists here even after a SIGTERM and its id
    // is valid.
    g_source_remove(terminate);
    return exit_code_.value_or(0);
  }

  // AppHandle
  GtkWindow* window(std::string_view label) const override {
    const auto* w = find(label);
    return w ? GTK_WINDOW(w->window) : nullptr;
  }
  WebKitWebView* webview(std::string_view label) const override {
    const auto* w = find(label);
    return w ? w->webview : nullptr;
  }
  std::vector<std::string> window_labels() const override {
    std::vector<std::string> labels;
    for (const auto& w : windows_) labels.push_back(w->label);
    return labels;
  }
  void emit(std::string event, nlohmann::json payload) override {
    deliver(std::move(event), std::move(payload), std::nullopt);
  }
  void emit_to(std::string target_label, std::string event, nlohmann::json payload) override {
    deliver(std::move(event), std::move(payload), std::move(target_label));
  }
  const AppIdentity& identity() const override { return identity_; }
  const authority::Authority& authority() const override { return *authority_; }
  const std::vector<std::string>& argv() const override { return argv_; }
  // Sends a URL given by native code through the same decision as one from the page, so both draw
  // on the window's one allowance. The outcome is reported through done, which must hold a
  // function because the error paths call it without a check.
  void open_in_browser(std::string_view label, const std::string& url, std::function<void(Status)> done) override {
    auto* entry = find(label);
    if (!entry) return done(Error{"no window with label " + std::string(label)});
    // As a new window the user asked for: the URL rule, then the window's allowance.
    const NavigationRequest request{url, true, true};
    switch (decide_outbound(request, context_.config.app_origin, entry->gestures)) {
      case NavigationDecision::OpenExternally:
        return open_externally(url, std::move(done));
      case NavigationDecision::RefuseNoGesture:
        report_refused(url, "shell open");
        return done(Error{kOneUrlPerGestureText});
      case NavigationDecision::Allow:
      case NavigationDecision::Refuse:
        break;
    }
    // Reached when the decision was neither to open the URL nor to refuse it for want of a
    // gesture. An error from check_openable_url is passed on as the more exact reason; a URL it
    // accepts was still turned down above, so the general text is used.
    auto openable = check_openable_url(url);
    done(openable ? Status(Error{"only http, https, mailto and tel URLs are opened"}) : std::move(openable));
  }
  // Stores the code before quitting, so run finds it once the loop ends. Called before the loop
  // runs, it leaves just the code, which run checks for. A later call replaces an earlier code.
  void exit(int code) override {
    exit_code_ = code;
    if (loop_ && g_main_loop_is_running(loop_.get())) g_main_loop_quit(loop_.get());
  }

 private:
  // create_window turns away a label already in use, so the first match is the only one. The
  // pointer is borrowed and ends with its window.
  AppWindow* find(std::string_view label) const {
    for (const auto& w : windows_)
      if (w->label == label) return w.get();
    return nullptr;
  }

  // --- the app origin -------------------------------------------------------------------
  Status create_web_context() {
    // Identifier "io.quelvo.desktop" with suffix ".local" gives the folder
    // "io.quelvo.desktop.local", so builds of different profiles keep their web data and caches
    // apart.
    const auto folder = context_.config.identifier + context_.config.storage_suffix;
    GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), folder.c_str(), "webview", nullptr));
    GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), folder.c_str(), "webview", nullptr));
    auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data_dir.get(), "base-cache-directory",
                                                         cache_dir.get(), nullptr));
    web_context_ = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    if (!web_context_) return Error{"failed to create the web context"};
    // One page of the app origin that never navigates away: no back/forward page cache, no
    // memory or disk cache of remote responses (the app's own assets are never cached anyway).
    // A few MB less private memory across the processes at idle.
    webkit_web_context_set_cache_model(web_context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    load_page_file_module(web_context_.get(), context_.config.app_origin, bridge_.frame_script());
    auto* security = webkit_web_context_get_security_manager(web_context_.get());
    const char* scheme = context_.config.app_scheme.c_str();
    // A custom scheme counts as neither secure nor CORS-enabled until it is registered so. Doing
    // it here puts both in force before the first page loads.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    webkit_web_context_register_uri_scheme(web_context_.get(), scheme, &Application::on_scheme_request, this, nullptr);
    if (automation_) {
      webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
      g_signal_connect(web_context_.get(), "automation-started", G_CALLBACK(&Application::on_automation_started), this);
    }
    return ok_status();
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto* self = static_cast<Application*>(user_data);
    auto* view = webkit_uri_scheme_request_get_web_view(request);
    // Stays empty when the request has no webview or one that is not in windows_.
    std::string label;
    for (const auto& w : self->windows_)
      if (view && w->webview == view) label = w->label;
    answer_scheme_request(request, self->context_.serve, self->context_.config.app_origin, std::move(label));
  }

  // --- windows ---------------------------------------------------------------------------
  Result<AppWindow*> create_window(const WindowConfig& config) {
    // Label and URL are checked before anything is created, both for the configured windows and
    // for those a page asks for later. The returned pointer is borrowed from windows_ and is valid
    // until the window is destroyed.
    if (!is_valid_window_label(config.label)) return Error{"invalid window label: " + config.label};
    if (find(config.label)) return Error{"a window labelled " + config.label + " already exists"};
    auto url = QUELVO_TRY(resolve_app_url(config.url, context_.config.app_origin));

    // Allocated on the heap because the signal handlers keep its address, which must not change
    // when windows_ grows.
    auto entry = std::make_unique<AppWindow>();
    entry->app = this;
    entry->label = config.label;
    entry->start_url = url;
    entry->content = adopt(webkit_user_content_manager_new());
    QUELVO_TRY(bridge_.install(entry->content.get()));
    // The part after "::" is the name of the script message handler, so it has to match the name
    // that bridge_.install registers.
    g_signal_connect(entry->content.get(), "script-message-with-reply-received::quelvo",
                     G_CALLBACK(&Application::on_bridge_message), entry.get());
    QUELVO_TRY(watch_user_gestures(entry->content.get()));
    g_signal_connect(entry->content.get(), (std::string("script-message-received::") + kGestureMessageHandler).c_str(),
                     G_CALLBACK(&Application::on_user_gesture), entry.get());

    // These three properties can be set only while the webview is being constructed, so they are
    // passed to g_object_new. With automation on, just the window "main" is marked as controlled
    // by it.
    auto* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                                "user-content-manager", entry->content.get(),
                                                "is-controlled-by-automation",
                                                automation_ && config.label == "main" ? TRUE : FALSE, nullptr));
    if (!view_widget) return Error{"failed to create the webview"};
    entry->webview = WEBKIT_WEB_VIEW(view_widget);
    auto* settings = webkit_web_view_get_settings(entry->webview);
    // Makes media capture available to the page's script; a request to use a device still goes
    // through on_permission_request.
    webkit_settings_set_enable_media_stream(settings, TRUE);
    // Every window.open reaches the navigation policy (which sends web links to the system
    // browser and refuses the rest); the webview itself never opens a pop-up.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    disable_unrequested_connections(settings);
    test_hooks::configure_webview(settings);
    g_signal_connect(view_widget, "decide-policy", G_CALLBACK(&Application::on_decide_policy), entry.get());
    g_signal_connect(view_widget, "create", G_CALLBACK(&Application::on_create), entry.get());
    g_signal_connect(view_widget, "permission-request", G_CALLBACK(&Application::on_permission_request), entry.get());
    g_signal_connect(view_widget, "load-changed", G_CALLBACK(&Application::on_load_changed), entry.get());
    g_signal_connect(view_widget, "user-message-received", G_CALLBACK(&Application::on_user_message), entry.get());

    entry->window = make_toplevel(config, context_.config.default_icon);
    if (!entry->window) return Error{"failed to create the window"};
    // The container takes over the new widget's floating reference, so from here on the webview is
    // destroyed along with its window.
    gtk_container_add(GTK_CONTAINER(entry->window), view_widget);
    g_signal_connect(entry->window, "destroy", G_CALLBACK(&Application::on_window_destroyed), entry.get());

    // Taken before the move below, which leaves entry null.
    auto* created = entry.get();
    // The entry joins the list before loading starts, because on_scheme_request looks there for
    // the label of the webview that asks for the page.
    windows_.push_back(std::move(entry));
    gtk_widget_show_all(created->window);
    webkit_web_view_load_uri(created->webview, url.c_str());
    return created;
  }

  // Runs when a window is closed and when the Application's destructor destroys it. The state kept
  // under the label and the webview is dropped first, while the entry that names them still
  // exists.
  static void on_window_destroyed(GtkWidget*, gpointer user_data) {
    auto* entry = static_cast<AppWindow*>(user_data);
    auto* self = entry->app;
    // The webview and its content manager outlive this handler briefly; stop them reaching the entry.
    g_signal_handlers_disconnect_by_data(entry->webview, entry);
    g_signal_handlers_disconnect_by_data(entry->content.get(), entry);
    self->forget_webview(entry->label);
    self->bridge_.forget_page(entry->webview);
    // This frees the AppWindow behind user_data, so the code after it may use self but not entry.
    // A code stored by an earlier exit is kept; otherwise closing the last window ends the run
    // with 0.
    std::erase_if(self->windows_, [&](const auto& w) { return w.get() == entry; });
    // The framework's default: the application ends when its last window has closed.
    if (self->windows_.empty() && !self->shutting_down_) self->exit(self->exit_code_.value_or(0));
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer user_data) {
    auto* entry = static_cast<AppWindow*>(user_data);
    // TRUE tells WebKit that the decision was dealt with here, and FALSE leaves it to the default
    // handling.
    return apply_navigation_policy(decision, type, entry->app->context_.config.app_origin, entry->gestures,
                                   [](const std::string& url, NavigationDecision verdict) {
                                     send_out(url, verdict, "navigation");
                                   })
               ? TRUE
               : FALSE;
  }

  // window.open arrives here rather than as a policy decision: no pop-up window is ever created.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer user_data) {
    auto* entry = static_cast<AppWindow*>(user_data);
    apply_new_window_policy(action, entry->app->context_.config.app_origin, entry->gestures,
                            [](const std::string& url, NavigationDecision verdict) {
                              send_out(url, verdict, "window.open");
                            });
    return nullptr;
  }

  // A URL on its way out, after the window's allowance decided.
  static void send_out(const std::string& url, NavigationDecision verdict, std::string_view way) {
    if (verdict == NavigationDecision::OpenExternally) return open_externally(url);
    // A verdict other than OpenExternally is reported here as a refusal.
    report_refused(url, way);
  }

  static void report_refused(const std::string& url, std::string_view way) {
    test_hooks::marker("refused " + std::string(way) + " " + url);
    std::fprintf(stderr, "qUELVo Desktop: refused to open %s: %s\n", url.c_str(), kOneUrlPerGestureText);
  }

  static void on_user_gesture(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer user_data) {
    // The message's content is not read: its arrival is the gesture, and it counts for the window
    // whose page sent it.
    static_cast<AppWindow*>(user_data)->gestures.gesture();
  }

  // Decides nothing itself, so callers must have the verdict OpenExternally before they come here.
  // The callback keeps its own copy of target, as the answer may arrive after the caller's string
  // is gone. done may be empty, as it is for navigation and window.open.
  static void open_externally(const std::string& target, std::function<void(Status)> done = {}) {
    test_hooks::marker("open externally " + target);
    open_in_system_browser(target, [target, done = std::move(done)](Status opened) {
      if (!opened)
        std::fprintf(stderr, "qUELVo Desktop: could not open %s: %s\n", target.c_str(), opened.error().c_str());
      if (done) done(std::move(opened));
    });
  }

  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer user_data) {
    const auto& origin = static_cast<AppWindow*>(user_data)->app->context_.config.app_origin;
    // Returning TRUE below tells WebKit the request was handled, so its default answer does not
    // apply and decide_permission has to settle the request.
    test_hooks::marker("permission " + decide_permission(view, request, origin));
    return TRUE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer user_data) {
    auto* entry = static_cast<AppWindow*>(user_data);
    // A new document has its own listeners and handles; those of the old one are gone with it.
    if (event == WEBKIT_LOAD_COMMITTED) {
      // Done at commit, when the new document takes the old one's place. Clearing at the start of
      // the load would strip a page of its listeners even if the load then failed and the page
      // stayed.
      entry->app->forget_webview(entry->label);
      entry->app->bridge_.forget_page(entry->webview);
      if (keep_main_frame_on_app(entry->webview, entry->start_url, entry->app->context_.config.app_origin))
        test_hooks::marker("left a page outside the app");
    }
    // WebKit reports this after a failed load too, so the marker means that loading ended and not
    // that it succeeded.
    if (event == WEBKIT_LOAD_FINISHED) {
      test_hooks::marker("loaded " + entry->label);
      test_hooks::watch_first_paint(entry->webview, entry->label);
    }
  }

  // Long request arguments the page's process sends ahead of the request that names them.
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer user_data) {
    auto* entry = static_cast<AppWindow*>(user_data);
    // TRUE claims the message for the bridge; FALSE leaves a message it did not keep to WebKit's
    // default handling.
    return entry->app->bridge_.keep_sent_arguments(entry->webview, message) ? TRUE : FALSE;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user_data) {
    ApplicationInfoPtr info(webkit_application_info_new());
    // The name and version told to the automation client are written out here and not read from
    // the configuration, so a new version number has to be entered here as well.
    webkit_application_info_set_name(info.get(), "quelvo-desktop");
    webkit_application_info_set_version(info.get(), 2, 0, 0);
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(&Application::on_automation_create_web_view), user_data);
  }

  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer user_data) {
    // Hands the session the existing window "main", the one create_window marked as controlled by
    // automation, and does not create a new one. The result is null once that window has closed.
    return static_cast<Application*>(user_data)->webview("main");
  }

  // Used both when a new document is committed and when a window closes. The bridge keeps its
  // state by webview and not by label, so both callers also call forget_page.
  void forget_webview(const std::string& label) {
    events_.forget_webview(label);
    for (auto& plugin : plugins_) plugin->forget_webview(label);
  }

  // --- IPC -------------------------------------------------------------------------------
  static gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer user_data) {
    auto* entry = static_cast<AppWindow*>(user_data);
    auto* self = entry->app;
    // The sender comes from the AppWindow this handler was connected with and not from the
    // message, so a page cannot pass itself off as another window.
    self->bridge_.receive(value, reply, BridgeSender{entry->label, entry->webview},
                          [self](ipc::Request request, ipc::Responder responder) {
                            self->operations_.dispatch(std::move(request), std::move(responder),
                                                       self->context_.access, self->commands_);
                          });
    // TRUE tells WebKit that the reply object is being taken care of, which allows the answer to
    // be sent after this handler has returned.
    return TRUE;
  }

  // --- events ----------------------------------------------------------------------------
  void deliver(std::string event, nlohmann::json payload, std::optional<std::string> target) {
    // Off the main thread the call posts itself there and returns, so emit can come back before
    // the event has been delivered. The lambda is mutable so that its captured arguments can be
    // moved on instead of copied.
    if (!on_main_thread()) {
      run_on_main([this, event = std::move(event), payload = std::move(payload), target = std::move(target)]() mutable {
        deliver(std::move(event), std::move(payload), std::move(target));
      });
      return;
    }
    test_hooks::emitted(event, payload);
    const auto listeners =
        events_.listeners_of(event, target ? std::optional<std::string_view>(*target) : std::nullopt);
    for (const auto& listener : listeners) {
      auto* view = webview(listener.webview_label);
      // A listener whose window no longer exists is skipped, and the remaining ones still get the
      // event.
      if (!view) continue;
      // Event "saved" with event_id 7 and a null payload is sent as
      // {"event":"saved","id":7,"payload":null}. The handler_id is not part of the text and goes
      // to deliver_event separately.
      const nlohmann::json message{{"event", event}, {"id", listener.event_id}, {"payload", payload}};
      // With the replace handler, invalid UTF-8 in a payload turns into replacement characters; by
      // default dump would throw.
      const auto text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      deliver_event(view, listener.handler_id, text);
    }
  }

  // The framework's own groups: events and webview windows.
  void register_core_operations() {
    auto event_ops = operations_.registrar("event");
    register_event_operations(event_ops, events_, *this);
    auto webview_ops = operations_.registrar("webview");
    // Windows opened through this operation go through create_window like the configured ones, so
    // the same label and URL checks apply. The operation needs just success or the error text, so
    // the pointer is dropped.
    register_webview_operations(webview_ops, context_.config.app_origin, [this](const WindowConfig& config) {
      auto created = create_window(config);
      return created ? ok_status() : Status(Error{created.error()});
    });
  }

  bool automation_ = false;
  Context context_;
  std::vector<PluginPtr> plugins_;
  CommandHandler commands_;
  std::vector<std::string> argv_;
  AppIdentity identity_;
  std::shared_ptr<const authority::Authority> authority_;
  BridgeEndpoint bridge_;
  OperationTable operations_;
  EventRegistry events_;
  GObjectPtr<WebKitWebContext> web_context_;
  // create_window adds entries and on_window_destroyed removes them, so the list matches the
  // windows that are open.
  std::vector<std::unique_ptr<AppWindow>> windows_;
  GMainLoopPtr loop_;
  // Empty until exit is called, which lets run tell a requested code 0 from no request at all.
  std::optional<int> exit_code_;
  bool shutting_down_ = false;
};

}  // namespace

// Plugins are set up in the order in which they are added here.
AppBuilder& AppBuilder::plugin(PluginPtr plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

// A second call replaces the handler given before.
AppBuilder& AppBuilder::commands(CommandHandler handler) {
  commands_ = std::move(handler);
  return *this;
}

// Moves the gathered plugins and handler out of the builder, so a builder serves for one run.
Result<int> AppBuilder::run(Context context, std::vector<std::string> argv) {
  // Has to come before argv is moved into the Application.
  const bool automation = test_hooks::take_automation_switch(argv);
  // Lives until run has returned, and its destructor then closes the windows still open, for
  // example after SIGTERM.
  Application app(automation, std::move(context), std::move(plugins_), std::move(commands_), std::move(argv));
  return app.run();
}

}  // namespace quelvo::framework
