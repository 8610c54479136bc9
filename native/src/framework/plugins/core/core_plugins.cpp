// The framework's small core groups: path, app, resources, and the menu and tray groups,
// which this desktop does not offer (no menu bar, no tray icon).
#include <webkit2/webkit2.h>

#include <filesystem>

#include "framework/plugins/core/function_plugin.hpp"
#include "framework/plugins/core/operation_support.hpp"
#include "framework/plugins/core/path_ops.hpp"
#include "framework/plugins/core/services.hpp"

namespace quelvo::plugins {

// Declared here without a header, so these signatures must match the definitions in their own
// source files or the program will not link.
framework::PluginPtr make_window_plugin();
framework::PluginPtr make_webview_plugin();
framework::PluginPtr make_image_plugin(PluginServices services);

namespace {

// Turns the Result of a path function into a Result<Json>: a value is wrapped as JSON and an error
// is passed on.
template <typename T>
Result<Json> as_json(Result<T> result) {
  return Json(QUELVO_TRY(std::move(result)));
}

using PathOperation = Result<Json> (*)(const framework::AppHandle&, const ipc::Request&);

Result<Json> path_basename(const framework::AppHandle&, const ipc::Request& request) {
  auto path = QUELVO_TRY(ipc::arg<std::string>(request, "path"));
  auto ext = QUELVO_TRY(ipc::optional_arg<std::string>(request, "ext"));
  // `strip` only views the string held in `ext`, so `ext` has to stay alive until basename
  // returns. Without an `ext` argument nothing is stripped.
  auto strip = ext ? std::optional<std::string_view>(*ext) : std::nullopt;
  return as_json(path_ops::basename(path, strip));
}

Result<Json> path_dirname(const framework::AppHandle&, const ipc::Request& request) {
  auto path = QUELVO_TRY(ipc::arg<std::string>(request, "path"));
  return as_json(path_ops::dirname(path));
}

Result<Json> path_extname(const framework::AppHandle&, const ipc::Request& request) {
  auto path = QUELVO_TRY(ipc::arg<std::string>(request, "path"));
  return as_json(path_ops::extname(path));
}

// Like join and normalize below, this cannot fail once its argument is read, so the plain value is
// wrapped without as_json.
Result<Json> path_is_absolute(const framework::AppHandle&, const ipc::Request& request) {
  auto path = QUELVO_TRY(ipc::arg<std::string>(request, "path"));
  return Json(path_ops::is_absolute(path));
}

Result<Json> path_join(const framework::AppHandle&, const ipc::Request& request) {
  auto paths = QUELVO_TRY(ipc::arg<std::vector<std::string>>(request, "paths"));
  return Json(path_ops::join(paths));
}

Result<Json> path_normalize(const framework::AppHandle&, const ipc::Request& request) {
  auto path = QUELVO_TRY(ipc::arg<std::string>(request, "path"));
  return Json(path_ops::normalize(path));
}

Result<Json> path_resolve(const framework::AppHandle&, const ipc::Request& request) {
  auto paths = QUELVO_TRY(ipc::arg<std::vector<std::string>>(request, "paths"));
  // The error code selects the overload that does not throw. If the working directory cannot be
  // read, the path is empty and relative parts stay relative.
  std::error_code ec;
  return Json(path_ops::resolve(paths, std::filesystem::current_path(ec).string()));
}

// Reads the environment afresh on each call, picks the base directory by name and appends the
// optional `path`. An unknown or unset directory is an error even when `path` is given.
Result<Json> path_resolve_directory(const framework::AppHandle& app, const ipc::Request& request) {
  auto directory = QUELVO_TRY(ipc::arg<std::string>(request, "directory"));
  auto below = QUELVO_TRY(ipc::optional_arg<std::string>(request, "path"));
  const auto dirs = path_ops::known_dirs_from_environment(app.identity().identifier);
  auto base = QUELVO_TRY(path_ops::resolve_directory(dirs, directory));
  // Without anything to append the base is returned exactly as found; with a `path`, join also
  // normalises the result.
  if (!below || below->empty()) return Json(base);
  return Json(path_ops::join({base, *below}));
}

framework::PluginPtr make_path_plugin() {
  return make_function_plugin("path", [](framework::AppHandle& app, const nlohmann::json&,
                                         framework::OperationRegistrar& ops) {
    const std::pair<const char*, PathOperation> operations[] = {
        {"basename", path_basename},   {"dirname", path_dirname},     {"extname", path_extname},
        {"is-absolute", path_is_absolute}, {"join", path_join},       {"normalize", path_normalize},
        {"resolve", path_resolve},     {"resolve-directory", path_resolve_directory},
    };
    // `run = run` copies the function pointer, because the table is local to setup and gone by the
    // time an operation runs. `app` may be held by reference since it outlives the plugins.
    for (const auto& [name, run] : operations)
      ops.add(name, [&app, run = run](const ipc::Request& request, ipc::Responder responder) {
        answer(responder, run(app, request));
      });
  });
}

// Asks the WebKit library loaded at run time, which can be newer than the headers this was
// compiled against.
std::string webkit_version() {
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

// Besides registering its operations, this plugin's setup publishes the AppHandle in `slot`, so
// other holders of the slot can reach the application from then on. Before that setup has run, the
// slot has not been filled from here.
framework::PluginPtr make_app_plugin(std::shared_ptr<AppSlot> slot) {
  return make_function_plugin("app", [slot](framework::AppHandle& app, const nlohmann::json&,
                                            framework::OperationRegistrar& ops) {
    slot->app = &app;
    // `ops` is captured by reference because this helper is used only during setup. The inner
    // lambda keeps its own copy of the value, so a later request needs neither `ops` nor `app`.
    auto constant = [&ops](std::string name, Json value) {
      ops.add(std::move(name), [value](const ipc::Request&, ipc::Responder responder) { responder.resolve(value); });
    };
    // The null pointer becomes a JSON null, so the page gets an answer rather than a rejection.
    constant("bundle-type", nullptr);  // not installed from a package bundle
    constant("identifier", app.identity().identifier);
    constant("name", app.identity().name);
    constant("version", app.identity().version);
    constant("framework-version", webkit_version());  // the layer is built on this WebKitGTK
    constant("supports-multiple-windows", true);
    // Application-level listeners exist for mobile lifecycle events; there are none here.
    add_unsupported(ops, "app", "register-listener");
    add_unsupported(ops, "app", "remove-listener");
  });
}

// Closes resource handles, one at a time when the page asks and together when the page goes away.
// Both lambdas work on the table in `services`, which is the one the image plugin adds to.
framework::PluginPtr make_resources_plugin(PluginServices services) {
  auto resources = services.resources;
  return make_function_plugin(
      "resources",
      [resources](framework::AppHandle&, const nlohmann::json&, framework::OperationRegistrar& ops) {
        ops.add("close", [resources](const ipc::Request& request, ipc::Responder responder) {
          auto id = ipc::arg<std::uint32_t>(request, "rid");
          if (!id) return responder.reject(id.error());
          // The label of the asking webview goes along with the id. When the table finds nothing
          // to close for the pair, the page is told that the resource is unknown.
          if (!resources->close(id.value(), request.webview_label))
            return responder.reject(unknown_resource_message(id.value()));
          responder.resolve(nullptr);
        });
      },
      // Decoded images and open line readers of a page that is gone would otherwise stay for good.
      [resources](std::string_view webview_label) { resources->close_all(webview_label); });
}

// Builds a group whose operations all reject. Registering the names gives the page a clear answer
// for each, for instance "menu:popup is not supported in qUELVo Desktop". Group and names are
// captured by value because setup runs after this function has returned.
framework::PluginPtr make_unsupported_plugin(std::string group, std::vector<std::string> operations) {
  return make_function_plugin(group, [group, operations](framework::AppHandle&, const nlohmann::json&,
                                                         framework::OperationRegistrar& ops) {
    for (const auto& operation : operations) add_unsupported(ops, group, operation);
  });
}

}  // namespace

// Builds the plugins in the order in which their setups will run. The copies of `services` share
// one resource table, which is what lets "plugin:resources|close" release a handle that the image
// group created; giving the two plugins different tables would break that.
std::vector<framework::PluginPtr> make_core_plugins(PluginServices services) {
  std::vector<framework::PluginPtr> plugins;
  plugins.push_back(make_path_plugin());
  plugins.push_back(make_app_plugin(services.app));
  plugins.push_back(make_window_plugin());
  plugins.push_back(make_webview_plugin());
  plugins.push_back(make_image_plugin(services));
  plugins.push_back(make_resources_plugin(services));
  plugins.push_back(make_unsupported_plugin(
      "menu", {"new", "create-default", "get", "append", "prepend", "insert", "remove", "remove-at", "items", "popup",
               "text", "set-text", "is-enabled", "set-enabled", "is-checked", "set-checked", "set-accelerator",
               "set-icon", "set-as-app-menu", "set-as-window-menu", "set-as-help-menu", "set-as-windows-menu"}));
  plugins.push_back(make_unsupported_plugin(
      "tray", {"new", "get-by-id", "remove-by-id", "set-icon", "set-icon-as-template", "set-icon-with-template",
               "set-menu", "set-show-menu-on-left-click", "set-temp-dir-path", "set-title", "set-tooltip",
               "set-visible"}));
  return plugins;
}

}  // namespace quelvo::plugins
