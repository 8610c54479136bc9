#include "framework/plugins/core/function_plugin.hpp"
#include "framework/plugins/core/operation_support.hpp"
#include "framework/plugins/core/services.hpp"
#include "framework/plugins/shell/open_url.hpp"
#include "framework/system_browser.hpp"

namespace quelvo::plugins {

framework::PluginPtr make_shell_plugin() {
  return make_function_plugin("shell", [](framework::AppHandle&, const nlohmann::json&, framework::OperationRegistrar& ops) {
    // "open" only: the process operations (execute, spawn, write, kill) are not provided at all.
    ops.add("open", [](const ipc::Request& request, ipc::Responder responder) {
      auto url = ipc::arg<std::string>(request, "path");
      if (!url) return responder.reject(url.error());
      auto with = ipc::optional_arg<std::string>(request, "with");
      if (!with) return responder.reject(with.error());
      if (with.value()) return responder.reject("shell:open: opening with a chosen program is not supported");
      if (auto allowed = shell::check_openable_url(url.value()); !allowed) return responder.reject(allowed.error());
      auto opened = framework::open_in_system_browser(url.value());
      if (!opened) return responder.reject("shell:open: " + opened.error());
      responder.resolve(nullptr);
    });
  });
}

}  // namespace quelvo::plugins
