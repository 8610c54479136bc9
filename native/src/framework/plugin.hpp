#pragma once
// The plugin interface of the framework layer.
//
// A plugin is a named group of operations the page can invoke as "plugin:<group>|<operation>".
// Plugins are registered in a fixed order with the AppBuilder; when the application starts,
// each plugin's setup() runs on the main thread in that order, before any window exists, and
// registers its operations. Every invocation passes the access check first; an operation
// runs only when the check admits it, always on the main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/authority/authority.hpp"
#include "framework/ipc.hpp"

typedef struct _GtkWindow GtkWindow;

namespace quelvo::framework {

// Who the running application is, as its configuration declares it.
struct AppIdentity {
  std::string identifier;  // reverse-domain id; names the data directories and the bus name
  std::string name;        // the product name
  std::string version;     // "MAJOR.MINOR.PATCH"
};

// What plugins, commands and callbacks can reach of the running application.
// Outlives every plugin; capture it by reference in setup().
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Main thread only. Null when no window has that label.
  virtual GtkWindow* window(std::string_view label) const = 0;
  virtual WebKitWebView* webview(std::string_view label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;

  // Any thread. Delivers `payload` to every listener of `event` in every page (emit) or in the
  // page of the window `target_label` only (emit_to). The payload travels JSON-encoded.
  virtual void emit(std::string event, nlohmann::json payload) = 0;
  virtual void emit_to(std::string target_label, std::string event, nlohmann::json payload) = 0;

  // Any thread. Fixed for the life of the application.
  virtual const AppIdentity& identity() const = 0;
  // The access authority every operation was admitted by; operations that touch files check
  // their paths against the scopes it grants. Any thread.
  virtual const authority::Authority& authority() const = 0;

  // Opens `url` in the system browser for the page of window `label`, drawing on that window's
  // allowance of one URL per user gesture, which its links and window.open share: without a
  // gesture to spend nothing opens. `done` runs once on the main thread. Main thread only.
  virtual void open_in_browser(std::string_view label, const std::string& url, std::function<void(Status)> done) = 0;

  // The process arguments, program path first.
  virtual const std::vector<std::string>& argv() const = 0;

  // Ends the application with `code`: during plugin setup it stops start-up before any window
  // is created; later it quits the main loop. Main thread only.
  virtual void exit(int code) = 0;
};

// One plugin operation. Runs on the main thread after the access check admitted it; answers
// through the responder exactly once (possibly later, from a worker thread). The request is the
// operation's own: a big argument may be moved out of it rather than copied.
using Operation = std::function<void(ipc::Request, ipc::Responder)>;

// Given to Plugin::setup() to register the plugin's operations by name.
class OperationRegistrar {
 public:
  virtual ~OperationRegistrar() = default;
  virtual void add(std::string operation, Operation op) = 0;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  // The group in "plugin:<group>|<operation>", e.g. "shell", "deep-link", "event".
  virtual std::string name() const = 0;
  // `settings` is this plugin's entry of the plugin settings (null when it has none).
  virtual void setup(AppHandle& app, const nlohmann::json& settings, OperationRegistrar& ops) = 0;
  // The page in webview `label` reloaded or closed: what the plugin keeps for that page (handles
  // it can no longer name) is dropped here. Main thread.
  virtual void forget_webview(std::string_view /*label*/) {}
};

using PluginPtr = std::unique_ptr<Plugin>;

// The access check run before every plugin operation. `key` is "<group>:<operation>"
// (e.g. "shell:open" for the command "plugin:shell|open"). Returns the rejection text when the call is refused, nothing when allowed.
using AccessCheck = std::function<std::optional<std::string>(
    std::string_view key, std::string_view window_label, std::string_view origin)>;

// Handles the application's own commands (every command not starting with "plugin:").
using CommandHandler = std::function<void(ipc::Request, ipc::Responder)>;

// The rejection text for a request refused by the sender check.
std::string not_allowed_text(std::string_view command);

// "plugin:<group>|<operation>" -> {"<group>", "<operation>"}; nullopt for any other command.
struct OperationName {
  std::string group;
  std::string operation;
  std::string key() const { return group + ":" + operation; }
};
std::optional<OperationName> parse_plugin_command(std::string_view command);

}  // namespace quelvo::framework
