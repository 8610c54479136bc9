/* The baseline of the start-up and idle benchmarks: a bare WebKitGTK window on a blank page. It
 * prints the same markers as the test build of the desktop program: when the page has loaded and
 * when two animation frames later its first frame has been painted. With "--typing" the page is a
 * focused text area instead, and "[test-hook] typed <n>" follows every change once it is painted
 * (the idle benchmark's typing baseline). */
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

static void title_changed(WebKitWebView *view, GParamSpec *spec, gpointer data) {
  (void)spec;
  (void)data;
  const char *title = webkit_web_view_get_title(view);
  if (title && g_str_has_prefix(title, "typed ")) {
    fprintf(stderr, "[test-hook] %s\n", title);
    fflush(stderr);
  }
}

static const char *typing_page =
    "<!doctype html><title>blank</title><textarea id=t autofocus style='width:90vw;height:50vh'></textarea>"
    "<script>const t = document.getElementById('t'); t.focus();"
    "t.addEventListener('input', () => { const n = t.value.length;"
    " requestAnimationFrame(() => requestAnimationFrame(() => { document.title = 'typed ' + n; })); });</script>";

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  const gboolean typing = argc > 1 && g_strcmp0(argv[1], "--typing") == 0;
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 900);
  GtkWidget *view = webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), NULL);
  g_signal_connect(view, "notify::title", G_CALLBACK(title_changed), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  gtk_window_set_title(GTK_WINDOW(window), "bare webview");
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), typing ? typing_page : "<!doctype html><title>blank</title>",
                            "about:blank");
  gtk_main();
  return 0;
}
