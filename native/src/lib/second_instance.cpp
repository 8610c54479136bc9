#include "lib/second_instance.hpp"

#include <gtk/gtk.h>

#include <string>

#include "framework/app/test_hooks.hpp"
#include "framework/main_loop.hpp"

namespace quelvo_desktop_lib {

namespace {

// The focus request: acted on only when "main" is visible and not minimised; it never shows,
// restores or resizes the window.
void focus_main(quelvo::framework::AppHandle& app) {
  GtkWindow* window = app.window("main");
  if (!window) return;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  const bool visible = gtk_widget_get_visible(GTK_WIDGET(window));
  const bool minimised = surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED);
  quelvo::framework::test_hooks::marker("focus main visible=" + std::to_string(visible ? 1 : 0) +
                                        " minimised=" + std::to_string(minimised ? 1 : 0));
  if (visible && !minimised) gtk_window_present(window);
}

}  // namespace

void on_second_instance(quelvo::framework::AppHandle& app, std::vector<std::string> argv, std::string) {
  app.emit(kDeepLinkArgsEvent, nlohmann::json(argv));
  quelvo::framework::run_on_main([&app] { focus_main(app); });
}

}  // namespace quelvo_desktop_lib
