#include "framework/app/app.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <unistd.h>

#include "framework/app/bridge_protocol.hpp"
#include "framework/app/event_registry.hpp"
#include "framework/app/navigation.hpp"
#include "framework/app/webkit_glue.hpp"
#include "framework/app/window_options.hpp"
#include "framework/gobject_ptr.hpp"
#include "framework/main_loop.hpp"
#include "framework/system_browser.hpp"

namespace quelvo::framework {

namespace {

struct MainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};

// Test builds print lifecycle markers that the end-to-end suites read; release builds print none.
void test_marker([[maybe_unused]] const std::string& text) {
#ifdef QUELVO_TEST_HOOKS
  std::fprintf(stderr, "[test-hook] %s\n", text.c_str());
  std::fflush(stderr);
#endif
}

class Application;

// One window with its single webview; the webview carries the window's label.
struct AppWindow {
  Application* app = nullptr;
  std::string label;
  std::string start_url;             // the app page the window opened on
  GtkWidget* window = nullptr;       // owned by GTK (toplevel) until destroyed
  WebKitWebView* webview = nullptr;  // owned by the window
  GObjectPtr<WebKitUserContentManager> content;
};

class Registrar final : public OperationRegistrar {
 public:
  Registrar(std::map<std::string, Operation, std::less<>>& table, std::string group)
      : table_(table), group_(std::move(group)) {}
  void add(std::string operation, Operation op) override { table_[group_ + ":" + operation] = std::move(op); }

 private:
  std::map<std::string, Operation, std::less<>>& table_;
  std::string group_;
};

class Application final : public AppHandle {
 public:
  Application(bool automation, Context context, std::vector<PluginPtr> plugins, CommandHandler commands,
              std::vector<std::string> argv)
      : automation_(automation),
        context_(std::move(context)),
        plugins_(std::move(plugins)),
        commands_(std::move(commands)),
        argv_(std::move(argv)),
        bridge_key_(random_bridge_key()) {}

  ~Application() override {
    shutting_down_ = true;
    while (!windows_.empty()) gtk_widget_destroy(windows_.back()->window);
  }

  Result<int> run() {
    loop_.reset(g_main_loop_new(nullptr, FALSE));
    register_core_operations();
    for (auto& plugin : plugins_) {
      const auto name = plugin->name();
      const auto settings = context_.config.plugin_settings.contains(name) ? context_.config.plugin_settings[name]
                                                                           : nlohmann::json();
      Registrar registrar(operations_, name);
      plugin->setup(*this, settings, registrar);
      if (exit_code_) return *exit_code_;
    }
    if (!gtk_init_check(nullptr, nullptr)) return Error{"failed to initialise GTK: cannot open display"};
    if (auto status = create_web_context(); !status) return Error{status.error()};
    for (const auto& config : context_.config.windows) {
      auto created = create_window(config);
      if (!created) return Error{created.error()};
    }
    test_marker("windows created pid=" + std::to_string(getpid()));
    if (!exit_code_) g_main_loop_run(loop_.get());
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
  const std::vector<std::string>& argv() const override { return argv_; }
  void exit(int code) override {
    exit_code_ = code;
    if (loop_ && g_main_loop_is_running(loop_.get())) g_main_loop_quit(loop_.get());
  }

 private:
  AppWindow* find(std::string_view label) const {
    for (const auto& w : windows_)
      if (w->label == label) return w.get();
    return nullptr;
  }

  // --- the app origin -------------------------------------------------------------------
  Status create_web_context() {
    const auto identifier = context_.config.identifier;
    GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), identifier.c_str(), "webview", nullptr));
    GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), "webview", nullptr));
    auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data_dir.get(), "base-cache-directory",
                                                         cache_dir.get(), nullptr));
    web_context_ = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    if (!web_context_) return Error{"failed to create the web context"};
    auto* security = webkit_web_context_get_security_manager(web_context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
    webkit_web_context_register_uri_scheme(web_context_.get(), kAppScheme, &Application::on_scheme_request, this,
                                           nullptr);
    if (automation_) {
      webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
      g_signal_connect(web_context_.get(), "automation-started", G_CALLBACK(&Application::on_automation_started), this);
    }
    return ok_status();
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer user_data) {
    answer_scheme_request(request, static_cast<Application*>(user_data)->context_.serve);
  }

  // --- windows ---------------------------------------------------------------------------
  Result<AppWindow*> create_window(const WindowConfig& config) {
    if (!is_valid_window_label(config.label)) return Error{"invalid window label: " + config.label};
    if (find(config.label)) return Error{"a window labelled " + config.label + " already exists"};
    auto url = resolve_app_url(config.url, kAppOrigin);
    if (!url) return Error{url.error()};

    auto entry = std::make_unique<AppWindow>();
    entry->app = this;
    entry->label = config.label;
    entry->start_url = url.value();
    entry->content = adopt(webkit_user_content_manager_new());
    const auto script_text = bridge_script(bridge_key_);
    const std::string allowed_pages = std::string(kAppOrigin) + "/*";
    const char* allow_list[] = {allowed_pages.c_str(), nullptr};
    std::unique_ptr<WebKitUserScript, UserScriptUnref> script(
        webkit_user_script_new(script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
    webkit_user_content_manager_add_script(entry->content.get(), script.get());
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(entry->content.get(),
                                                                                  kBridgeHandlerName, nullptr))
      return Error{"failed to register the IPC bridge"};
    g_signal_connect(entry->content.get(), "script-message-with-reply-received::quelvo",
                     G_CALLBACK(&Application::on_bridge_message), entry.get());

    auto* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                                "user-content-manager", entry->content.get(),
                                                "is-controlled-by-automation",
                                                automation_ && config.label == "main" ? TRUE : FALSE, nullptr));
    if (!view_widget) return Error{"failed to create the webview"};
    entry->webview = WEBKIT_WEB_VIEW(view_widget);
    auto* settings = webkit_web_view_get_settings(entry->webview);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    // Every window.open reaches the navigation policy (which sends web links to the system
    // browser and refuses the rest); the webview itself never opens a pop-up.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
#ifdef QUELVO_TEST_HOOKS
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    // Test machines have no microphone: capture from WebKit's mock devices instead.
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
#endif
    g_signal_connect(view_widget, "decide-policy", G_CALLBACK(&Application::on_decide_policy), entry.get());
    g_signal_connect(view_widget, "create", G_CALLBACK(&Application::on_create), entry.get());
    g_signal_connect(view_widget, "permission-request", G_CALLBACK(&Application::on_permission_request), entry.get());
    g_signal_connect(view_widget, "load-changed", G_CALLBACK(&Application::on_load_changed), entry.get());

    entry->window = make_toplevel(config, context_.config.default_icon);
    if (!entry->window) return Error{"failed to create the window"};
    gtk_container_add(GTK_CONTAINER(entry->window), view_widget);
    g_signal_connect(entry->window, "destroy", G_CALLBACK(&Application::on_window_destroyed), entry.get());

    auto* created = entry.get();
    windows_.push_back(std::move(entry));
    gtk_widget_show_all(created->window);
    webkit_web_view_load_uri(created->webview, url.value().c_str());
    return created;
  }

  static void on_window_destroyed(GtkWidget*, gpointer user_data) {
    auto* entry = static_cast<AppWindow*>(user_data);
    auto* self = entry->app;
    // The webview and its content manager outlive this handler briefly; stop them reaching the entry.
    g_signal_handlers_disconnect_by_data(entry->webview, entry);
    g_signal_handlers_disconnect_by_data(entry->content.get(), entry);
    self->forget_webview(entry->label);
    std::erase_if(self->windows_, [&](const auto& w) { return w.get() == entry; });
    // The framework's default: the application ends when its last window has closed.
    if (self->windows_.empty() && !self->shutting_down_) self->exit(self->exit_code_.value_or(0));
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    return apply_navigation_policy(decision, type, &Application::open_externally) ? TRUE : FALSE;
  }

  // window.open arrives here rather than as a policy decision: no pop-up window is ever created.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    apply_new_window_policy(action, &Application::open_externally);
    return nullptr;
  }

  static void open_externally(const std::string& target) {
    test_marker("open externally " + target);
    open_in_system_browser(target, [target](Status opened) {
      if (!opened)
        std::fprintf(stderr, "qUELVo Desktop: could not open %s: %s\n", target.c_str(), opened.error().c_str());
    });
  }

  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    test_marker("permission " + decide_permission(view, request));
    return TRUE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer user_data) {
    auto* entry = static_cast<AppWindow*>(user_data);
    // A new document has its own listeners and handles; those of the old one are gone with it.
    if (event == WEBKIT_LOAD_COMMITTED) {
      entry->app->forget_webview(entry->label);
      if (keep_main_frame_on_app(entry->webview, entry->start_url)) test_marker("left a page outside the app");
    }
    if (event == WEBKIT_LOAD_FINISHED) {
      test_marker("loaded " + entry->label);
#ifdef QUELVO_TEST_HOOKS
      // Two animation frames after the load the first frame of the page has been painted.
      static constexpr char kTwoFrames[] =
          "return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));";
      webkit_web_view_call_async_javascript_function(
          entry->webview, kTwoFrames, -1, nullptr, nullptr, nullptr, nullptr,
          [](GObject*, GAsyncResult*, gpointer data) {
            test_marker("painted " + *static_cast<std::string*>(data));
            std::unique_ptr<std::string>(static_cast<std::string*>(data));
          },
          std::make_unique<std::string>(entry->label).release());
#endif
    }
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user_data) {
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "quelvo-desktop");
    webkit_application_info_set_version(info, 2, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&Application::on_automation_create_web_view), user_data);
  }

  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer user_data) {
    return static_cast<Application*>(user_data)->webview("main");
  }

  void forget_webview(const std::string& label) {
    events_.forget_webview(label);
    for (auto& plugin : plugins_) plugin->forget_webview(label);
  }

  // --- IPC -------------------------------------------------------------------------------
  static gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer user_data) {
    auto* entry = static_cast<AppWindow*>(user_data);
    auto* self = entry->app;
    // The reply handle and the JS context are kept until the one answer has been sent.
    std::shared_ptr<WebKitScriptMessageReply> reply_ref(webkit_script_message_reply_ref(reply),
                                                        webkit_script_message_reply_unref);
    std::shared_ptr<JSCContext> js_context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), g_object_unref);
    ipc::Responder responder([reply_ref, js_context](ipc::Reply answer) {
      auto send = [reply_ref, js_context, text = encode_reply(std::move(answer))] {
        auto result = adopt(jsc_value_new_string(js_context.get(), text.c_str()));
        webkit_script_message_reply_return_value(reply_ref.get(), result.get());
      };
      if (on_main_thread())
        send();
      else
        run_on_main(std::move(send));
    });

    if (!jsc_value_is_string(value)) {
      responder.reject("malformed request");
      return TRUE;
    }
    GCharPtr text(jsc_value_to_string(value));
    auto message = parse_bridge_message(text.get());
    if (!message) {
      responder.reject(message.error());
      return TRUE;
    }
    const char* page = webkit_web_view_get_uri(entry->webview);
    if (!is_trusted_sender(page ? page : "", kAppOrigin, message.value().key, self->bridge_key_)) {
      responder.reject(not_allowed_text(message.value().command));
      return TRUE;
    }
    ipc::Request request;
    request.command = std::move(message.value().command);
    request.args = std::move(message.value().args);
    request.window_label = entry->label;
    request.webview_label = entry->label;
    request.origin = origin_of_uri(page);
    request.webview = entry->webview;
    self->handle_request(std::move(request), std::move(responder));
    return TRUE;
  }

  static nlohmann::json payload_of(const nlohmann::json& args) {
    const auto it = args.find("payload");
    return it != args.end() ? *it : nlohmann::json();
  }

  // A command or operation that throws must not take the application down: its request is
  // answered (the responder's fallback rejection) and the failure is reported.
  void handle_request(ipc::Request request, ipc::Responder responder) {
    const auto command = request.command;
    try {
      dispatch(std::move(request), std::move(responder));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "qUELVo Desktop: %s failed: %s\n", command.c_str(), e.what());
    }
  }

  void dispatch(ipc::Request request, ipc::Responder responder) {
    const auto name = parse_plugin_command(request.command);
    if (!name) {
      if (request.command.starts_with("plugin:")) return responder.reject("unknown command " + request.command);
      if (!commands_) return responder.reject("command " + request.command + " not found");
      return commands_(std::move(request), std::move(responder));
    }
    const auto key = name->key();
    if (context_.access) {
      if (auto refusal = context_.access(key, request.window_label, request.origin))
        return responder.reject(*refusal);
    }
    const auto op = operations_.find(key);
    if (op == operations_.end()) return responder.reject(key + " is not supported");
    op->second(request, std::move(responder));
  }

  // --- events ----------------------------------------------------------------------------
  void deliver(std::string event, nlohmann::json payload, std::optional<std::string> target) {
    if (!on_main_thread()) {
      run_on_main([this, event = std::move(event), payload = std::move(payload), target = std::move(target)]() mutable {
        deliver(std::move(event), std::move(payload), std::move(target));
      });
      return;
    }
#ifdef QUELVO_TEST_HOOKS
    test_marker("emit " + event + " " + payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
#endif
    const auto listeners =
        events_.listeners_of(event, target ? std::optional<std::string_view>(*target) : std::nullopt);
    for (const auto& listener : listeners) {
      auto* view = webview(listener.webview_label);
      if (!view) continue;
      const nlohmann::json message{{"event", event}, {"id", listener.event_id}, {"payload", payload}};
      const auto text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      deliver_event(view, listener.handler_id, text);
    }
  }

  // The framework's own groups: events and webview windows.
  void register_core_operations() {
    Registrar event_ops(operations_, "event");
    event_ops.add("listen", [this](const ipc::Request& request, ipc::Responder responder) {
      const auto event = string_field(request.args, "event");
      const auto handler = request.args.find("handler");
      if (!is_valid_event_name(event)) return responder.reject("invalid event name: " + event);
      if (handler == request.args.end() || !handler->is_number_unsigned())
        return responder.reject("listen needs a handler id");
      responder.resolve(events_.listen(request.webview_label, event, handler->get<std::uint64_t>()));
    });
    event_ops.add("unlisten", [this](const ipc::Request& request, ipc::Responder responder) {
      const auto id = request.args.find("eventId");
      if (id == request.args.end() || !id->is_number_unsigned()) return responder.reject("unlisten needs an eventId");
      events_.unlisten(request.webview_label, id->get<std::uint64_t>());
      responder.resolve(nullptr);
    });
    event_ops.add("emit", [this](const ipc::Request& request, ipc::Responder responder) {
      const auto event = string_field(request.args, "event");
      if (!is_valid_event_name(event)) return responder.reject("invalid event name: " + event);
      emit(event, payload_of(request.args));
      responder.resolve(nullptr);
    });
    event_ops.add("emit_to", [this](const ipc::Request& request, ipc::Responder responder) {
      const auto event = string_field(request.args, "event");
      if (!is_valid_event_name(event)) return responder.reject("invalid event name: " + event);
      const auto target = request.args.find("target");
      std::string label;
      if (target != request.args.end() && target->is_string()) label = *target;
      if (target != request.args.end() && target->is_object()) label = string_field(*target, "label");
      if (label.empty()) return responder.reject("emit_to needs a target label");
      emit_to(label, event, payload_of(request.args));
      responder.resolve(nullptr);
    });

    Registrar webview_ops(operations_, "webview");
    webview_ops.add("create-webview-window", [this](const ipc::Request& request, ipc::Responder responder) {
      const auto it = request.args.find("options");
      auto options = parse_window_options(it != request.args.end() ? *it : nlohmann::json::object(), kAppOrigin);
      if (!options) return responder.reject(options.error());
      auto created = create_window(options.value());
      if (!created) return responder.reject(created.error());
      responder.resolve(nullptr);
    });
  }

  bool automation_ = false;
  Context context_;
  std::vector<PluginPtr> plugins_;
  CommandHandler commands_;
  std::vector<std::string> argv_;
  std::string bridge_key_;
  std::map<std::string, Operation, std::less<>> operations_;
  EventRegistry events_;
  GObjectPtr<WebKitWebContext> web_context_;
  std::vector<std::unique_ptr<AppWindow>> windows_;
  std::unique_ptr<GMainLoop, MainLoopUnref> loop_;
  std::optional<int> exit_code_;
  bool shutting_down_ = false;
};

}  // namespace

AppBuilder& AppBuilder::plugin(PluginPtr plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::commands(CommandHandler handler) {
  commands_ = std::move(handler);
  return *this;
}

Result<int> AppBuilder::run(Context context, std::vector<std::string> argv) {
#ifdef QUELVO_TEST_HOOKS
  // "--automation" belongs to the test driver, not to the program's own argument list.
  const bool automation = std::erase(argv, std::string("--automation")) > 0;
#else
  const bool automation = false;
#endif
  Application app(automation, std::move(context), std::move(plugins_), std::move(commands_), std::move(argv));
  return app.run();
}

}  // namespace quelvo::framework
