#pragma once
// The application builder: plugins in registration order, the command handler, and the context
// (configuration, app-origin scheme handler, access check). run() creates the declared windows
// and runs the GTK main loop on the calling thread until the last window has closed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/gobject_ptr.hpp"
#include "framework/plugin.hpp"
#include "framework/result.hpp"

namespace quelvo::framework {

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  // an app-origin path
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;   // 0: no minimum
  int min_height = 0;
};

struct RgbaIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes, row-major RGBA
};

struct AppConfig {
  std::string identifier;    // reverse-domain id; names the data directory and the bus name
  // Appended to the identifier in the names of the web data and cache folders, so builds that
  // must not share page storage (cookies, local storage, IndexedDB) keep it apart; may be empty.
  std::string storage_suffix;
  std::string product_name;
  std::string version;       // "MAJOR.MINOR.PATCH"
  // Pages load from the app origin "<app_scheme>://<host>", e.g. "quelvo-app://localhost".
  std::string app_scheme;
  std::string app_origin;
  std::vector<WindowConfig> windows;
  nlohmann::json plugin_settings = nlohmann::json::object();  // plugin name -> its settings
  RgbaIcon default_icon;     // given to every window
};

// One request of a page to the app origin, and its answer.
struct SchemeRequest {
  std::string uri;          // full URI, e.g. "quelvo-app://localhost/assets/x.js?v=1"
  std::string method;
  std::string page_origin;  // origin of the requesting page (for Access-Control-Allow-Origin)
  // The label of the application window whose webview asked; empty when the request came from
  // no window of the application (no webview, or one it did not create).
  std::string window_label;
  // What that webview's main frame shows; empty when there is no webview or no page yet.
  std::string main_frame_uri;
  std::vector<std::pair<std::string, std::string>> headers;  // the request's headers, as sent
};

struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // includes Content-Type
  std::vector<std::uint8_t> body;
  // When set, the body is read from this stream as the page takes it (`body` is then unused),
  // so a large file is never held whole. `stream_size` is its length in bytes, -1 if unknown.
  GObjectPtr<GInputStream> stream;
  std::int64_t stream_size = -1;
};

using SchemeHandler = std::function<SchemeResponse(const SchemeRequest&)>;

// What build_context assembles; moved into run().
struct Context {
  AppConfig config;
  SchemeHandler serve;  // answers every request to the app origin
  AccessCheck access;   // consulted before every plugin operation
  // The authority `access` decides with; plugins check file paths against its scopes.
  std::shared_ptr<const authority::Authority> authority;
};

class AppBuilder {
 public:
  AppBuilder& plugin(PluginPtr plugin);
  AppBuilder& commands(CommandHandler handler);

  // Runs the application; returns its exit status when its event loop ends (or when a plugin
  // ended start-up early), or the error that kept it from starting (no display, window or
  // webview not created).
  Result<int> run(Context context, std::vector<std::string> argv);

 private:
  std::vector<PluginPtr> plugins_;
  CommandHandler commands_;
};

}  // namespace quelvo::framework
