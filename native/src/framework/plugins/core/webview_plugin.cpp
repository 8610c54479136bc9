// The webview group's queries. Each window holds one webview filling it, labelled like the
// window; creating webview windows is the framework's own operation.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/plugins/core/function_plugin.hpp"
#include "framework/plugins/core/operation_support.hpp"

namespace quelvo::plugins {

namespace {

// The `label` argument wins over the calling webview's own label. An unknown label becomes an
// error that the operations below pass on as a rejection.
Result<GtkWidget*> target_webview(framework::AppHandle& app, const ipc::Request& request) {
  auto label = QUELVO_TRY(ipc::optional_arg<std::string>(request, "label"));
  const std::string& name = label ? *label : request.webview_label;
  WebKitWebView* view = app.webview(name);
  if (!view) return Error{"no webview with label " + name};
  return GTK_WIDGET(view);
}

// Position within its window and size, in physical pixels.
Json geometry(GtkWidget* widget, bool position) {
  GtkAllocation area{};
  gtk_widget_get_allocation(widget, &area);
  // GTK allocations are in logical pixels, so every value is multiplied by the widget's integer
  // scale: 400 by 300 at scale 2 is reported as 800 by 600.
  const int scale = gtk_widget_get_scale_factor(widget);
  Json json = Json::object();
  if (position) {
    json["x"] = area.x * scale;
    json["y"] = area.y * scale;
  } else {
    json["width"] = area.width * scale;
    json["height"] = area.height * scale;
  }
  return json;
}

}  // namespace

framework::PluginPtr make_webview_plugin() {
  return make_function_plugin("webview", [](framework::AppHandle& app, const nlohmann::json&,
                                            framework::OperationRegistrar& ops) {
    ops.add("get-all-webviews", [&app](const ipc::Request&, ipc::Responder responder) {
      Json list = Json::array();
      for (const auto& label : app.window_labels()) {
        Json entry = Json::object();
        entry["label"] = label;
        // The window labels are the only source of this list, so the same label serves as both
        // webview and window name.
        entry["windowLabel"] = label;
        list.push_back(std::move(entry));
      }
      responder.resolve(std::move(list));
    });
    // One body serves both operations. `position` is captured by value because the loop variable
    // is gone by the time a request arrives, while `app` is captured by reference and must outlive
    // the registered operations.
    for (const bool position : {true, false}) {
      ops.add(position ? "webview-position" : "webview-size",
              [&app, position](const ipc::Request& request, ipc::Responder responder) {
                auto widget = target_webview(app, request);
                if (!widget) return responder.reject(widget.error());
                responder.resolve(geometry(widget.value(), position));
              });
    }
    // The release build has no developer tools.
    add_unsupported(ops, "webview", "internal-toggle-devtools");
  });
}

}  // namespace quelvo::plugins
