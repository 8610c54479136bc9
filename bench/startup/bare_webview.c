/* The baseline of the start-up benchmark: a bare WebKitGTK window on a blank page. It prints the
 * same markers as the test build of the desktop program: when the page has loaded and when two
 * animation frames later its first frame has been painted. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <stdio.h>

static void painted(GObject *view, GAsyncResult *result, gpointer data) {
  (void)data;
  JSCValue *value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, NULL);
  if (value) g_object_unref(value);
  fprintf(stderr, "[test-hook] painted main\n");
  fflush(stderr);
}

static void load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(
      view, "return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));", -1, NULL,
      NULL, NULL, NULL, painted, NULL);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 900);
  GtkWidget *view = webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><title>blank</title>", "about:blank");
  gtk_main();
  return 0;
}
