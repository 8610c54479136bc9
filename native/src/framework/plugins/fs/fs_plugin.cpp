// The file-system plugin: read access, directory creation and (below the cache directory only)
// file writes, limited by the access grant's path scopes and the run-time scope that allow_file
// widens. Every operation checks the canonical path and then works on that same canonical path.
#include <filesystem>
#include <fstream>
#include <memory>

#include "framework/utf8_text.hpp"
#include "framework/plugins/core/function_plugin.hpp"
#include "framework/plugins/core/operation_support.hpp"
#include "framework/plugins/core/services.hpp"
#include "framework/main_loop.hpp"
#include "framework/page_file_bytes.hpp"
#include "framework/plugins/fs/base64.hpp"
#include "framework/plugins/fs/file_access.hpp"
#include "framework/plugins/fs/file_write.hpp"

namespace quelvo::plugins {

namespace {

namespace stdfs = std::filesystem;

struct FsContext {
  PluginServices services;
  const framework::AppHandle* app = nullptr;  // set up before any operation runs
};

// A text file read line by line through a resource handle.
struct LineReader {
  std::ifstream stream;
};
constexpr std::string_view kLineReaderKind = "fs:line-reader";

// Checks the request's `path` for the operation `key` and gives the canonical path to use.
Result<stdfs::path> scoped_path(const FsContext& context, const ipc::Request& request, std::string_view key) {
  return fs::scoped_request_path(*context.app, key, request, *context.services.file_scope);
}

Result<Json> op_exists(const FsContext& context, const ipc::Request& request) {
  auto path = QUELVO_TRY(scoped_path(context, request, "fs:exists"));
  std::error_code ec;
  return Json(stdfs::exists(path, ec));
}

Result<Json> op_mkdir(const FsContext& context, const ipc::Request& request) {
  auto path = QUELVO_TRY(scoped_path(context, request, "fs:mkdir"));
  const auto options = QUELVO_TRY(options_arg(request));
  const bool recursive = QUELVO_TRY(ipc::optional_arg<bool>(options, request.command, "recursive")).value_or(false);
  std::error_code ec;
  if (recursive) stdfs::create_directories(path, ec);
  else stdfs::create_directory(path, ec);
  if (ec) return Error{"cannot create " + path.string() + ": " + ec.message()};
  return Json(nullptr);
}

Result<Json> op_read_dir(const FsContext& context, const ipc::Request& request) {
  auto path = QUELVO_TRY(scoped_path(context, request, "fs:read-dir"));
  std::error_code ec;
  stdfs::directory_iterator it(path, ec);
  if (ec) return Error{"cannot list " + path.string() + ": " + ec.message()};
  Json entries = Json::array();
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) return Error{"cannot list " + path.string() + ": " + ec.message()};
    const auto& entry = *it;
    Json item = Json::object();
    item["name"] = entry.path().filename().string();
    item["isDirectory"] = entry.is_directory(ec);
    item["isFile"] = entry.is_regular_file(ec);
    item["isSymlink"] = entry.is_symlink(ec);
    entries.push_back(std::move(item));
  }
  if (ec) return Error{"cannot list " + path.string() + ": " + ec.message()};
  return entries;
}

// The file's bytes as base64 text (the page's fs module decodes them). Reading and encoding run
// on a worker, so a large file neither blocks the window nor costs more than a few times its size.
void op_read_file(const FsContext& context, const ipc::Request& request, ipc::Responder responder) {
  auto path = scoped_path(context, request, "fs:read-file");
  if (!path) return responder.reject(path.error());
  auto shared = std::make_shared<ipc::Responder>(std::move(responder));
  framework::run_in_background([file = std::move(path.value()), shared] {
    auto text = [&]() -> Result<std::string> {  // the bytes are gone before the reply is made
      auto bytes = fs::read_regular_file(file);
      if (!bytes) return Error{bytes.error()};
      return fs::base64_encode(bytes.value());
    }();
    if (text) shared->resolve(Json(std::move(text.value())));
    else shared->reject(text.error());
  });
}

// The file handed to the calling page's web process, which reads it into one buffer; the page
// takes that as an ArrayBuffer by the token of the answer {"token", "size"} (the page's fetchFile).
// The same grant, scopes and file checks as read-file, with its texts. Opened and checked on a
// worker, so a slow mount holds no window; read in the web process, off its page's thread.
void op_read_file_into_page(const FsContext& context, const ipc::Request& request, ipc::Responder responder) {
  auto path = scoped_path(context, request, "fs:read-file");
  if (!path) return responder.reject(path.error());
  if (!request.webview) return responder.reject("no page to hand the file to");
  auto shared = std::make_shared<ipc::Responder>(std::move(responder));
  // Released on the main thread only: every closure holding it ends up there.
  std::shared_ptr<WebKitWebView> view(WEBKIT_WEB_VIEW(g_object_ref(request.webview)), [](WebKitWebView* v) { g_object_unref(v); });
  framework::run_in_background([file = std::move(path.value()), shared, view]() mutable {
    auto opened = std::make_shared<Result<fs::OpenedFile>>(fs::open_regular_file(file));
    framework::run_on_main([opened, shared, view] {
      if (!*opened) return shared->reject(opened->error());
      const auto size = opened->value().size;
      framework::hand_file_to_page(view.get(), std::move(opened->value().fds), size, [shared, size](Result<std::string> token) {
        if (!token) return shared->reject(token.error());
        Json answer = Json::object();
        answer["token"] = std::move(token.value());
        answer["size"] = size;
        shared->resolve(std::move(answer));
      });
    });
    view.reset();  // the main-thread closure holds it still
  });
}

// Read and checked on a worker: a large file would otherwise hold every window still.
void op_read_text_file(const FsContext& context, const ipc::Request& request, ipc::Responder responder) {
  auto path = scoped_path(context, request, "fs:read-text-file");
  if (!path) return responder.reject(path.error());
  auto shared = std::make_shared<ipc::Responder>(std::move(responder));
  framework::run_in_background([file = std::move(path.value()), shared] {
    auto bytes = fs::read_regular_file(file);
    if (!bytes) return shared->reject(bytes.error());
    if (!framework::is_utf8_text(bytes.value())) return shared->reject("not UTF-8 text: " + file.string());
    shared->resolve(Json(std::move(bytes.value())));
  });
}

Result<Json> op_read_lines(const FsContext& context, const ipc::Request& request) {
  auto path = QUELVO_TRY(scoped_path(context, request, "fs:read-text-file-lines"));
  QUELVO_TRY(fs::check_readable_file(path));
  auto reader = std::make_shared<LineReader>();
  reader->stream.open(path, std::ios::binary);
  if (!reader->stream) return Error{"cannot open " + path.string()};
  return Json(context.services.resources->add(request.webview_label, std::string(kLineReaderKind), reader));
}

// The next line without its line end, or null after the last one.
Result<Json> op_read_lines_next(const FsContext& context, const ipc::Request& request) {
  auto id = QUELVO_TRY(ipc::arg<std::uint32_t>(request, "rid"));
  auto reader = context.services.resources->get<LineReader>(id, request.webview_label, kLineReaderKind);
  if (!reader) return Error{unknown_resource_message(id)};
  std::string line;
  if (!std::getline(reader->stream, line)) return Json(nullptr);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!framework::is_utf8_text(line)) return Error{"not UTF-8 text"};
  return Json(std::move(line));
}

// Replaces a file below the application's cache directory with the bytes of `data` (base64),
// decoded and written off the main thread. Files added with allow_file stay read-only: only the
// grant's write scope is consulted.
void op_write_file(const FsContext& context, ipc::Request request, ipc::Responder responder) {
  const fs::RuntimeScope no_runtime_paths;
  auto path = fs::scoped_request_path(*context.app, "fs:write-file", request, no_runtime_paths);
  if (!path) return responder.reject(path.error());
  auto data = ipc::take_string_arg(request, "data");
  if (!data) return responder.reject(data.error());
  if (data.value().size() / 4 * 3 > fs::kMaxWriteBytes)
    return responder.reject("the data is too large to write: " + path.value().string());
  auto shared = std::make_shared<ipc::Responder>(std::move(responder));
  framework::run_in_background([file = std::move(path.value()), text = std::move(data.value()),
                                command = request.command, shared] {
    auto bytes = fs::base64_decode(text);
    if (!bytes) return shared->reject("invalid arguments for command " + command + ": argument data: not base64 text");
    auto written = fs::replace_file(file, *bytes);
    if (written) shared->resolve(Json(nullptr));
    else shared->reject(written.error());
  });
}

using FsOperation = Result<Json> (*)(const FsContext&, const ipc::Request&);

}  // namespace

framework::PluginPtr make_fs_plugin(PluginServices services) {
  auto context = std::make_shared<FsContext>();
  context->services = std::move(services);
  return make_function_plugin("fs", [context](framework::AppHandle& app, const nlohmann::json&,
                                               framework::OperationRegistrar& ops) {
    context->app = &app;
    const std::pair<const char*, FsOperation> operations[] = {
        {"exists", op_exists},
        {"mkdir", op_mkdir},
        {"read-dir", op_read_dir},
        {"read-text-file-lines", op_read_lines},
        {"read-text-file-lines-next", op_read_lines_next},
    };
    add_operations(ops, context, operations);
    ops.add("read-text-file", [context](const ipc::Request& request, ipc::Responder responder) {
      op_read_text_file(*context, request, std::move(responder));
    });
    ops.add("read-file", [context](const ipc::Request& request, ipc::Responder responder) {
      op_read_file(*context, request, std::move(responder));
    });
    ops.add("read-file-into-page", [context](const ipc::Request& request, ipc::Responder responder) {
      op_read_file_into_page(*context, request, std::move(responder));
    });
    ops.add("write-file", [context](ipc::Request request, ipc::Responder responder) {
      op_write_file(*context, std::move(request), std::move(responder));
    });
  });
}

}  // namespace quelvo::plugins
