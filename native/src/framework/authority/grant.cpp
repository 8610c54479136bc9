#include "framework/authority/grant.hpp"

#include <array>

namespace quelvo::authority {

namespace {

// The one list of granted operations. Keys are "<group>:<operation>"; keep them sorted.
constexpr std::array<std::string_view, 138> kGrantedKeys = {
    // application (8)
    "app:bundle-type",
    "app:framework-version",
    "app:identifier",
    "app:name",
    "app:register-listener",
    "app:remove-listener",
    "app:supports-multiple-windows",
    "app:version",
    // deep links (1)
    "deep-link:get-current",
    // dialogs (2): open and save; the message dialog is deliberately absent
    "dialog:open",
    "dialog:save",
    // events (4)
    "event:emit",
    "event:emit_to",  // named as the page-side event module sends it
    "event:listen",
    "event:unlisten",
    // file system (11); the two scope-* keys name no operation
    "fs:exists",
    "fs:mkdir",
    "fs:read-dir",
    "fs:read-file",
    "fs:read-file-into-page",  // the bytes handed to the page's web process, under read-file's checks
    "fs:read-text-file",
    "fs:read-text-file-lines",
    "fs:read-text-file-lines-next",
    "fs:scope-app",
    "fs:scope-app-recursive",
    "fs:write-file",  // only in the conversion staging folder
    // images (5)
    "image:from-bytes",
    "image:from-path",
    "image:new",
    "image:rgba",
    "image:size",
    // menus (22)
    "menu:append",
    "menu:create-default",
    "menu:get",
    "menu:insert",
    "menu:is-checked",
    "menu:is-enabled",
    "menu:items",
    "menu:new",
    "menu:popup",
    "menu:prepend",
    "menu:remove",
    "menu:remove-at",
    "menu:set-accelerator",
    "menu:set-as-app-menu",
    "menu:set-as-help-menu",
    "menu:set-as-window-menu",
    "menu:set-as-windows-menu",
    "menu:set-checked",
    "menu:set-enabled",
    "menu:set-icon",
    "menu:set-text",
    "menu:text",
    // operating system (7)
    "os:arch",
    "os:exe-extension",
    "os:family",
    "os:locale",
    "os:os-type",
    "os:platform",
    "os:version",
    // paths (8)
    "path:basename",
    "path:dirname",
    "path:extname",
    "path:is-absolute",
    "path:join",
    "path:normalize",
    "path:resolve",
    "path:resolve-directory",
    // resources (1)
    "resources:close",
    // shell (1): "open" only; no process operations
    "shell:open",
    // key-value store (14)
    "store:clear",
    "store:delete",
    "store:entries",
    "store:get",
    "store:get-store",
    "store:has",
    "store:keys",
    "store:length",
    "store:load",
    "store:reload",
    "store:reset",
    "store:save",
    "store:set",
    "store:values",
    // tray (12)
    "tray:get-by-id",
    "tray:new",
    "tray:remove-by-id",
    "tray:set-icon",
    "tray:set-icon-as-template",
    "tray:set-icon-with-template",
    "tray:set-menu",
    "tray:set-show-menu-on-left-click",
    "tray:set-temp-dir-path",
    "tray:set-title",
    "tray:set-tooltip",
    "tray:set-visible",
    // updater (4)
    "updater:check",
    "updater:download",
    "updater:download-and-install",
    "updater:install",
    // webviews (5): creating a webview window, not adding a webview to a window
    "webview:create-webview-window",
    "webview:get-all-webviews",
    "webview:internal-toggle-devtools",
    "webview:webview-position",
    "webview:webview-size",
    // windows (33): five actions plus the internal toggle, and 27 read-only queries
    "window:activity-name",
    "window:available-monitors",
    "window:close",
    "window:current-monitor",
    "window:cursor-position",
    "window:get-all-windows",
    "window:inner-position",
    "window:inner-size",
    "window:internal-toggle-maximize",
    "window:is-always-on-top",
    "window:is-closable",
    "window:is-decorated",
    "window:is-enabled",
    "window:is-focused",
    "window:is-fullscreen",
    "window:is-maximizable",
    "window:is-maximized",
    "window:is-minimizable",
    "window:is-minimized",
    "window:is-resizable",
    "window:is-visible",
    "window:minimize",
    "window:monitor-from-point",
    "window:outer-position",
    "window:outer-size",
    "window:primary-monitor",
    "window:scale-factor",
    "window:scene-identifier",
    "window:set-focus",
    "window:start-dragging",
    "window:theme",
    "window:title",
    "window:toggle-maximize",
};

AllowedEntry main_window_entry(std::optional<int> scope_id = std::nullopt) {
  return AllowedEntry{ExecutionContext::Local, {"main"}, {}, scope_id};
}

}  // namespace

std::span<const std::string_view> granted_keys() { return kGrantedKeys; }

Tables granted_tables() {
  Tables tables;
  for (std::string_view key : kGrantedKeys)
    tables.allowed[std::string(key)].push_back(main_window_entry());
  // Reading text is also allowed anywhere below the application's own directories.
  tables.allowed["fs:read-text-file"].push_back(main_window_entry(kAppDirsScopeId));
  tables.scopes[kAppDirsScopeId] = PathScope{{"$APPCACHE/**", "$APPDATA/**"}, {}};
  // Writing: office documents staged for conversion, in their own folder and nowhere else (not
  // the converted-PDF cache beside it, not the web engine's caches).
  tables.allowed["fs:write-file"].push_back(main_window_entry(kStagingScopeId));
  tables.scopes[kStagingScopeId] = PathScope{{"$APPCACHE/convert-input/**"}, {}};
  tables.global_scopes["fs"] = PathScope{};
  return tables;
}

}  // namespace quelvo::authority
