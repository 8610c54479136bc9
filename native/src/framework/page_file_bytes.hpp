#pragma once
// The application's side of handing files to pages (see framework/web_process/page_file_bytes.hpp).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <gio/gunixfdlist.h>
#include <webkit2/webkit2.h>

#include "framework/gobject_ptr.hpp"
#include "framework/result.hpp"

namespace quelvo::framework {

// Points WebKit at the web-process module beside the running executable, telling it the app
// origin and the script it runs in every frame before the page's own (`frame_script`). Call before
// the first webview exists. Without the module (a build that lacks it) pages simply have no
// file-bytes function.
void load_page_file_module(WebKitWebContext* context, std::string_view app_origin, std::string_view frame_script);

// Hands the one open file of `fds` (`size` bytes by its fstat) to the web process of `view`. Main
// thread; `done` runs there once the bytes are held for the page, with the token the page takes
// them by, or with the reason they are not.
void hand_file_to_page(WebKitWebView* view, GObjectPtr<GUnixFDList> fds, std::uint64_t size,
                       std::function<void(Result<std::string>)> done);

}  // namespace quelvo::framework
