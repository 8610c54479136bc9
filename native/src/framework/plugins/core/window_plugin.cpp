// The window group: read-only queries, and the five granted actions (close, minimise, focus,
// start dragging, toggle maximised). Each operation acts on the calling window, or on the
// window named by the optional `label` argument.
#include <gtk/gtk.h>

#include <functional>

#include "framework/gobject_ptr.hpp"

#include "framework/plugins/core/function_plugin.hpp"
#include "framework/plugins/core/operation_support.hpp"

namespace quelvo::plugins {

namespace {

using WindowQuery = std::function<Result<Json>(GtkWindow*, const ipc::Request&)>;

// Looks the window up by the `label` argument, or by the caller's own window label when that is
// absent. The error names the label that was tried.
Result<GtkWindow*> target_window(framework::AppHandle& app, const ipc::Request& request) {
  auto label = QUELVO_TRY(ipc::optional_arg<std::string>(request, "label"));
  const std::string& name = label ? *label : request.window_label;
  GtkWindow* window = app.window(name);
  if (!window) return Error{"no window with label " + name};
  return window;
}

// A window that is not yet realized has no GdkWindow. It yields an empty state here, so each
// state_flag query answers false for it.
GdkWindowState window_state(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

Json point(int x, int y) {
  Json json = Json::object();
  json["x"] = x;
  json["y"] = y;
  return json;
}

Json size(int width, int height) {
  Json json = Json::object();
  json["width"] = width;
  json["height"] = height;
  return json;
}

// Monitor geometry in physical pixels.
Json monitor_json(GdkMonitor* monitor) {
  // A null monitor becomes JSON null, so callers can pass on a GDK lookup that found nothing
  // without testing it first.
  if (!monitor) return nullptr;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  // GDK gives the geometry in logical pixels, and both origin and size are multiplied by this
  // monitor's own scale. A monitor at x 1920 with width 1920 and scale 2 is reported at x 3840
  // with width 3840.
  const int scale = gdk_monitor_get_scale_factor(monitor);
  Json json = Json::object();
  const char* model = gdk_monitor_get_model(monitor);
  json["name"] = model ? Json(model) : Json(nullptr);
  json["position"] = point(area.x * scale, area.y * scale);
  json["size"] = size(area.width * scale, area.height * scale);
  json["scaleFactor"] = scale;
  return json;
}

int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

Result<Json> inner_position(GtkWindow* window, const ipc::Request&) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  int x = 0, y = 0;
  // The origin is that of the client area in root coordinates. Without a GdkWindow the point stays
  // at 0, 0.
  if (gdk) gdk_window_get_origin(gdk, &x, &y);
  return point(x * scale_of(window), y * scale_of(window));
}

Result<Json> outer_position(GtkWindow* window, const ipc::Request&) {
  int x = 0, y = 0;
  // Unlike inner_position, this asks GTK for the position with the window manager's frame taken
  // into account, and it works without a GdkWindow.
  gtk_window_get_position(window, &x, &y);
  return point(x * scale_of(window), y * scale_of(window));
}

Result<Json> inner_size(GtkWindow* window, const ipc::Request&) {
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  return size(width * scale_of(window), height * scale_of(window));
}

Result<Json> outer_size(GtkWindow* window, const ipc::Request&) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // The frame can only be measured on a realized window; before that the inner size is the best
  // answer there is.
  if (!gdk) return inner_size(window, {});
  GdkRectangle frame{};
  // The frame extents include the title bar and borders the window manager adds, which
  // gtk_window_get_size leaves out.
  gdk_window_get_frame_extents(gdk, &frame);
  return size(frame.width * scale_of(window), frame.height * scale_of(window));
}

Result<Json> theme(GtkWindow* window, const ipc::Request&) {
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window));
  gboolean prefer_dark = FALSE;
  gchar* raw_name = nullptr;
  // g_object_get returns a newly allocated copy of the theme name, so it goes straight into an
  // owning pointer. The closing nullptr ends the property list.
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &raw_name, nullptr);
  framework::GCharPtr theme_name(raw_name);
  const std::string name = theme_name ? theme_name.get() : "";
  // Either sign is enough: the preference flag, or a dark variant in the theme's name. With the
  // flag off, "Adwaita-dark" and "Adwaita:dark" give dark and plain "Adwaita" gives light.
  const bool dark = prefer_dark || name.ends_with("-dark") || name.ends_with(":dark");
  return Json(dark ? "dark" : "light");
}

// Adapts a plain yes/no test to the WindowQuery shape, so it can be registered like the other
// queries. The test is copied into the result, since the query runs long after this call returns.
WindowQuery flag(std::function<bool(GtkWindow*)> test) {
  return [test](GtkWindow* window, const ipc::Request&) -> Result<Json> { return Json(test(window)); };
}

WindowQuery state_flag(GdkWindowState bit) {
  return flag([bit](GtkWindow* window) { return (window_state(window) & bit) != 0; });
}

// Actions answer null once the toolkit has been asked.
WindowQuery action(std::function<void(GtkWindow*)> act) {
  return [act](GtkWindow* window, const ipc::Request&) -> Result<Json> {
    act(window);
    return Json(nullptr);
  };
}

void toggle_maximize(GtkWindow* window) {
  // A window of fixed size is left alone, in line with is-maximizable, which reports the same
  // property. The caller still gets null, not an error.
  if (!gtk_window_get_resizable(window)) return;
  // Maximizing is a request to the window manager, and this test reads the last state it reported.
  // A second toggle sent before the first takes effect can therefore repeat the same request.
  if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
  else gtk_window_maximize(window);
}

// Moving follows the pointer, as when the user drags a title bar.
void start_dragging(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  int x = 0, y = 0;
  // The coordinates are relative to the root window, as gtk_window_begin_move_drag expects. They
  // stay in logical pixels, so no scale is applied here.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Button 1 is the primary mouse button, taken to be the one held down. The request carries no
  // input event, so GDK_CURRENT_TIME stands in for its timestamp.
  gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
}

// Focus only a window the user can see; a hidden or minimised one stays as it is.
void set_focus(GtkWindow* window) {
  // Both tests must come before gtk_window_present, because that call would itself show a hidden
  // window and restore a minimised one.
  if (!gtk_widget_is_visible(GTK_WIDGET(window))) return;
  if (window_state(window) & GDK_WINDOW_STATE_ICONIFIED) return;
  gtk_window_present(window);
}

Result<Json> monitors_of(GtkWindow* window, const ipc::Request&) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  Json list = Json::array();
  // Testing `display` in the loop condition makes a missing display give an empty array instead of
  // an error.
  for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i)
    list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  return list;
}

Result<Json> monitor_from_point(GtkWindow* window, const ipc::Request& request) {
  // `x` and `y` are physical pixels, as in the positions reported by monitor_json, and may be
  // fractional.
  auto x = QUELVO_TRY(ipc::arg<double>(request, "x"));
  auto y = QUELVO_TRY(ipc::arg<double>(request, "y"));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    // The point is divided by the scale of the monitor being tested, to compare it with that
    // monitor's logical rectangle. The right and bottom edges are exclusive: with scale 2 and a
    // monitor spanning 0 to 1920, x 3839 becomes 1919.5 and matches, while x 3840 becomes 1920 and
    // belongs to a neighbour starting there.
    const double px = x / scale, py = y / scale;
    if (px >= area.x && px < area.x + area.width && py >= area.y && py < area.y + area.height)
      return monitor_json(monitor);
  }
  // A point outside every monitor is a normal answer of null, not an error.
  return Json(nullptr);
}

Result<Json> cursor_position(GtkWindow* window, const ipc::Request&) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // Here a missing pointer is an error, because there is no position to report; start_dragging
  // simply does nothing in that case.
  if (!pointer) return Error{"no pointer device"};
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The scale comes from the target window, not from the monitor under the pointer.
  return point(x * scale_of(window), y * scale_of(window));
}

}  // namespace

framework::PluginPtr make_window_plugin() {
  return make_function_plugin("window", [](framework::AppHandle& app, const nlohmann::json&,
                                           framework::OperationRegistrar& ops) {
    // Wraps a query as an operation that first finds its window. The outer captures are references
    // used during setup only; the registered lambda copies `query` and keeps only `app` by
    // reference.
    auto add = [&ops, &app](std::string name, WindowQuery query) {
      ops.add(std::move(name), [&app, query](const ipc::Request& request, ipc::Responder responder) {
        // The window is looked up afresh for each request, so a label whose window has closed
        // leads to a rejection instead of a stale pointer.
        auto window = target_window(app, request);
        if (!window) return responder.reject(window.error());
        answer(responder, query(window.value(), request));
      });
    };
    // Mobile notions with no meaning on this desktop.
    add_unsupported(ops, "window", "activity-name");
    add_unsupported(ops, "window", "scene-identifier");

    // Registered directly and not through `add`, because it concerns no single window and must not
    // fail over a label.
    ops.add("get-all-windows", [&app](const ipc::Request&, ipc::Responder responder) {
      Json labels = Json::array();
      for (const auto& label : app.window_labels()) labels.push_back(label);
      responder.resolve(std::move(labels));
    });
    add("available-monitors", monitors_of);
    add("current-monitor", [](GtkWindow* window, const ipc::Request&) -> Result<Json> {
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
      // A window that is not realized is not on any monitor yet, so the answer is null.
      if (!gdk || !display) return Json(nullptr);
      return monitor_json(gdk_display_get_monitor_at_window(display, gdk));
    });
    add("primary-monitor", [](GtkWindow* window, const ipc::Request&) -> Result<Json> {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
      // GDK may report no primary monitor even when a display exists; monitor_json turns that into
      // null as well.
      return display ? monitor_json(gdk_display_get_primary_monitor(display)) : Json(nullptr);
    });
    add("monitor-from-point", monitor_from_point);
    add("cursor-position", cursor_position);
    add("inner-position", inner_position);
    add("outer-position", outer_position);
    add("inner-size", inner_size);
    add("outer-size", outer_size);
    add("scale-factor", [](GtkWindow* window, const ipc::Request&) -> Result<Json> { return Json(scale_of(window)); });
    add("theme", theme);
    add("title", [](GtkWindow* window, const ipc::Request&) -> Result<Json> {
      const char* title = gtk_window_get_title(window);
      // An unset title is a null pointer in GTK and is answered as an empty string.
      return Json(title ? title : "");
    });
    add("is-always-on-top", state_flag(GDK_WINDOW_STATE_ABOVE));
    add("is-closable", flag([](GtkWindow* w) { return gtk_window_get_deletable(w) != FALSE; }));
    add("is-decorated", flag([](GtkWindow* w) { return gtk_window_get_decorated(w) != FALSE; }));
    add("is-enabled", flag([](GtkWindow* w) { return gtk_widget_get_sensitive(GTK_WIDGET(w)) != FALSE; }));
    add("is-focused", flag([](GtkWindow* w) { return gtk_window_is_active(w) != FALSE; }));
    add("is-fullscreen", state_flag(GDK_WINDOW_STATE_FULLSCREEN));
    add("is-maximizable", flag([](GtkWindow* w) { return gtk_window_get_resizable(w) != FALSE; }));
    add("is-maximized", flag([](GtkWindow* w) { return gtk_window_is_maximized(w) != FALSE; }));
    // GTK has no property for this, so it is inferred from the type hint: a normal window answers
    // true, while dialogs, utility windows and other hints answer false.
    add("is-minimizable", flag([](GtkWindow* w) {
          return gtk_window_get_type_hint(w) == GDK_WINDOW_TYPE_HINT_NORMAL;
        }));
    add("is-minimized", state_flag(GDK_WINDOW_STATE_ICONIFIED));
    add("is-resizable", flag([](GtkWindow* w) { return gtk_window_get_resizable(w) != FALSE; }));
    add("is-visible", flag([](GtkWindow* w) { return gtk_widget_is_visible(GTK_WIDGET(w)) != FALSE; }));

    // This acts like the title bar's close button: the window gets a delete event, and a handler
    // for it can still keep the window open.
    add("close", action([](GtkWindow* w) { gtk_window_close(w); }));
    add("minimize", action([](GtkWindow* w) { gtk_window_iconify(w); }));
    add("set-focus", action(set_focus));
    add("start-dragging", action(start_dragging));
    // Both names run the same action, so the resizable check applies to each of them.
    add("toggle-maximize", action(toggle_maximize));
    add("internal-toggle-maximize", action(toggle_maximize));
  });
}

}  // namespace quelvo::plugins
