#include <memory>

#include "framework/plugins/core/function_plugin.hpp"
#include "framework/plugins/core/operation_support.hpp"
#include "framework/plugins/core/services.hpp"
#include "framework/system_browser.hpp"

namespace quelvo::plugins {

framework::PluginPtr make_shell_plugin() {
  return make_function_plugin("shell", [](framework::AppHandle& app, const nlohmann::json&, framework::OperationRegistrar& ops) {
    // "open" only: the process operations (execute, spawn, write, kill) are not provided at all.
    ops.add("open", [&app](const ipc::Request& request, ipc::Responder responder) {
      auto url = ipc::arg<std::string>(request, "path");
      if (!url) return responder.reject(url.error());
      auto with = ipc::optional_arg<std::string>(request, "with");
      if (!with) return responder.reject(with.error());
      if (with.value()) return responder.reject("shell:open: opening with a chosen program is not supported");
      if (auto allowed = framework::check_openable_url(url.value()); !allowed)
        return responder.reject("shell:open refused " + url.value() + ": " + allowed.error());
      // Answered once the desktop (or one of its fallbacks) took the URL, or nothing could; like
      // a link, it needs a gesture of the window's user that no other URL has spent.
      auto shared = std::make_shared<ipc::Responder>(std::move(responder));
      app.open_in_browser(request.window_label, url.value(), [shared](Status opened) {
        if (opened) shared->resolve(nullptr);
        else shared->reject("shell:open: " + opened.error());
      });
    });
  });
}

}  // namespace quelvo::plugins
