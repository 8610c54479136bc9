/*
 * Builds the "os" plugin, whose operations answer questions about the platform without reading
 * their request. Build facts are taken once while the operations are registered and copied into
 * their handlers. Locale and version are looked up again each time their handler runs, so they
 * follow the running system.
 */
#include "framework/plugins/os/platform_info.hpp"
#include "framework/plugins/core/function_plugin.hpp"
#include "framework/plugins/core/operation_support.hpp"
#include "framework/plugins/core/services.hpp"
#include "framework/plugins/os/os_info.hpp"

namespace quelvo::plugins {

namespace {

// Registers an operation that answers with `value()` and takes no arguments.
template <typename F>
void add_query(framework::OperationRegistrar& ops, std::string name, F value) {
  // The handler keeps its own copy of the callable, since it runs after add_query has returned.
  ops.add(std::move(name), [value](const ipc::Request&, ipc::Responder responder) { responder.resolve(value()); });
}

}  // namespace

framework::PluginPtr make_os_plugin() {
  return make_function_plugin("os", [](framework::AppHandle&, const nlohmann::json&, framework::OperationRegistrar& ops) {
    const auto platform = os::build_platform();
    add_query(ops, "arch", [platform] { return Json(platform.arch); });
    add_query(ops, "exe-extension", [] { return Json(""); });
    add_query(ops, "family", [platform] { return Json(platform.family); });
    add_query(ops, "os-type", [platform] { return Json(platform.os); });
    add_query(ops, "platform", [platform] { return Json(platform.os); });
    add_query(ops, "locale", [] {
      auto locale = os::current_locale();
      // No locale is answered as JSON null, a successful reply and not an error.
      return locale ? Json(*locale) : Json(nullptr);
    });
    add_query(ops, "version", [] { return Json(os::system_version()); });
  });
}

}  // namespace quelvo::plugins
