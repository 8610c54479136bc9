/*
 * Copies the compiled-in configuration field by field into the framework's own types, then adds
 * two callbacks for later use: one decides on access, the other answers page and file requests.
 * The context and both callbacks share one authority object, so operations and local file reads
 * are judged by the same grants. The callbacks hold what they need through shared pointers or
 * copies, so they stay valid after build_context returns.
 */
#include "lib/build_context.hpp"

#include <memory>
#include <utility>

#include "framework/authority/authority.hpp"
#include "framework/authority/grant.hpp"
#include "framework/plugins/fs/local_file_route.hpp"

namespace quelvo_desktop_lib {

namespace fw = quelvo::framework;

fw::WindowConfig to_framework_window(const quelvo::config::WindowConfig& window) {
  fw::WindowConfig out;
  out.label = window.label;
  out.url = window.url;
  out.title = window.title;
  out.width = window.width;
  out.height = window.height;
  out.min_width = window.min_width;
  out.min_height = window.min_height;
  return out;
}

fw::Context build_context(quelvo::assets::AssetStore store,
                          std::shared_ptr<const quelvo::plugins::fs::RuntimeScope> file_scope) {
  const auto config = quelvo::config::app_config();
  fw::Context context;
  context.config.identifier = config.identifier;
  context.config.storage_suffix = config.storage_suffix;
  context.config.product_name = config.product_name;
  context.config.version = config.version;
  context.config.app_scheme = std::string(quelvo::config::kAppScheme);
  context.config.app_origin = std::string(quelvo::config::kAppOrigin);
  for (const auto& window : config.windows) context.config.windows.push_back(to_framework_window(window));
  // Settings are keyed by plugin, so a later entry for the same plugin replaces an earlier one.
  for (const auto& setting : config.plugin_settings) context.config.plugin_settings[setting.plugin] = setting.value;
  const auto icon = quelvo::config::default_window_icon();
  context.config.default_icon = fw::RgbaIcon{icon.width, icon.height, {icon.rgba.begin(), icon.rgba.end()}};

  // The one authority of the application: the framework's check before every operation, and the
  // path scopes of the plugins' file reads.
  auto authority = std::make_shared<const quelvo::authority::Authority>(quelvo::authority::granted_tables(),
                                                                        std::string(quelvo::config::kAppOrigin));
  context.authority = authority;
  // An empty optional lets the operation through; otherwise the result is the refusal text for
  // that key.
  context.access = [authority](std::string_view key, std::string_view window_label,
                               std::string_view origin) -> std::optional<std::string> {
    if (authority->check(key, quelvo::authority::Caller{window_label, window_label, origin})) return std::nullopt;
    return quelvo::authority::not_allowed_message(key);
  };

  // Behind a shared pointer, copies of the serve callback use one store instead of duplicating its
  // contents.
  auto assets = std::make_shared<const quelvo::assets::AssetStore>(std::move(store));
  // Local files under the same checks as fs:read-file, streamed; everything else is an asset.
  namespace fs = quelvo::plugins::fs;
  // Holds the caller's scope object itself, not a snapshot, so files allowed after start-up are
  // seen by later requests.
  const fs::LocalFileAccess files{authority, std::move(file_scope), context.config.app_origin, config.identifier};
  context.serve = [assets, files](const fw::SchemeRequest& request) {
    // This test comes first so that a local file request never reaches the asset lookup.
    if (fs::is_local_file_request(request.uri, files.app_origin)) return fs::serve_local_file(request, files);
    auto asset = assets->serve(quelvo::assets::AssetRequest{request.uri, request.method, request.page_origin});
    fw::SchemeResponse response;
    response.status = asset.status;
    response.headers = std::move(asset.headers);
    response.body = std::move(asset.body);
    return response;
  };
  return context;
}

}  // namespace quelvo_desktop_lib
