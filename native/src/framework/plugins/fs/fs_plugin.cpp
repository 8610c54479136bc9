// The file-system plugin: read access, directory creation and (below the cache directory only)
// file writes, limited by the access grant's path scopes and the run-time scope that allow_file
// widens. Every operation checks the canonical path and then works on that same canonical path.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "framework/utf8_text.hpp"
#include "framework/plugins/core/function_plugin.hpp"
#include "framework/plugins/core/operation_support.hpp"
#include "framework/plugins/core/services.hpp"
#include "framework/main_loop.hpp"
#include "framework/page_file_bytes.hpp"
#include "framework/web_process/page_file_bytes.hpp"
#include "framework/plugins/fs/base64.hpp"
#include "framework/plugins/fs/file_access.hpp"
#include "framework/plugins/fs/file_write.hpp"
#include "framework/plugins/fs/nofollow_open.hpp"

namespace quelvo::plugins {

namespace {

namespace stdfs = std::filesystem;

struct FsContext {
  PluginServices services;
  const framework::AppHandle* app = nullptr;  // set up before any operation runs
};

// A text file read line by line through a resource handle, from the descriptor that was checked
// when it was opened. It reads no more than the read limit in all, so a file that keeps growing
// (or one long line) cannot take the memory. Reads run on a worker, one at a time through
// `reads`, so calls of the page get consecutive lines in the order it made them.
class LineReader {
 public:
  explicit LineReader(fs::UniqueFd fd) : fd_(std::move(fd)) {}

  framework::SerialBackground reads;

  // The next line without its line end; nothing after the last one.
  Result<std::optional<std::string>> next() {
    for (;;) {
      // Only what was not looked at yet is searched: a long line costs one pass, not one per piece.
      if (const auto end = buffer_.find('\n', searched_); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        searched_ = 0;
        return std::optional<std::string>(std::move(line));
      }
      searched_ = buffer_.size();
      if (at_end_) {
        if (buffer_.empty()) return std::optional<std::string>();
        return std::optional<std::string>(std::exchange(buffer_, {}));
      }
      char piece[1 << 16];
      const ssize_t n = ::read(fd_.get(), piece, sizeof piece);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Error{std::string("cannot read the file: ") + std::strerror(errno)};
      if (n == 0) at_end_ = true;
      consumed_ += static_cast<std::uintmax_t>(n);
      if (consumed_ > fs::kMaxReadBytes) return Error{"the file is too large to read"};
      buffer_.append(piece, static_cast<std::size_t>(n));
    }
  }

 private:
  fs::UniqueFd fd_;
  std::string buffer_;
  std::size_t searched_ = 0;  // the start of buffer_ holds no line end up to here
  std::uintmax_t consumed_ = 0;
  bool at_end_ = false;
};
constexpr std::string_view kLineReaderKind = "fs:line-reader";

// A job that answers with what `work` gives; whatever it throws becomes the rejection, so no
// failure leaves a worker thread unanswered.
std::function<void()> answering(std::shared_ptr<ipc::Responder> responder, std::function<Result<Json>()> work) {
  return [responder = std::move(responder), work = std::move(work)] {
    try {
      ipc::answer(*responder, work());
    } catch (const std::exception& error) {
      responder->reject(std::string("the file could not be read: ") + error.what());
    } catch (...) {
      responder->reject("the file could not be read");
    }
  };
}

// Runs `work` on a worker and answers with what it gives (see answering).
void answer_in_background(std::shared_ptr<ipc::Responder> responder, std::function<Result<Json>()> work) {
  framework::run_in_background(answering(std::move(responder), std::move(work)));
}

// Checks the request's `path` for the operation `key` and gives the canonical path to use.
Result<stdfs::path> scoped_path(const FsContext& context, const ipc::Request& request, std::string_view key) {
  return fs::scoped_request_path(*context.app, key, request, *context.services.file_scope);
}

// Whether the checked entry itself is there (a link that appeared in its place since the check
// counts as there; it is not followed out).
Result<Json> op_exists(const FsContext& context, const ipc::Request& request) {
  auto path = QUELVO_TRY(scoped_path(context, request, "fs:exists"));
  return Json(fs::open_nofollow(path, O_PATH).ok());
}

Result<Json> op_mkdir(const FsContext& context, const ipc::Request& request) {
  auto path = QUELVO_TRY(scoped_path(context, request, "fs:mkdir"));
  const auto options = QUELVO_TRY(options_arg(request));
  const bool recursive = QUELVO_TRY(ipc::optional_arg<bool>(options, request.command, "recursive")).value_or(false);
  // The folders on the way are opened (and, when recursive, made) without following a link, and
  // the last one is made in the folder that was opened.
  const auto name = path.filename();
  if (name.empty() || name == "." || name == "..") return Error{"cannot create " + path.string() + ": not a folder name"};
  auto parent = QUELVO_TRY(fs::open_directory_nofollow(path.parent_path(), recursive));
  if (::mkdirat(parent.get(), name.c_str(), 0777) == 0) return Json(nullptr);
  const int error = errno;
  struct stat info {};
  if (error == EEXIST && ::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
    return Json(nullptr);
  return Error{"cannot create " + path.string() + ": " + std::strerror(error)};
}

// The entries of the folder that was opened (without following a link to it); each entry's kind
// is read relative to that folder.
Result<Json> list_folder(const stdfs::path& path) {
  int error = 0;
  auto fd = fs::open_nofollow(path, O_RDONLY | O_DIRECTORY, &error);
  if (!fd) return Error{"cannot list " + path.string() + ": " + std::strerror(error)};
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd.value().get()), ::closedir);
  if (!dir) return Error{"cannot list " + path.string() + ": " + std::strerror(errno)};
  fd.value().release();  // the DIR owns it now
  const int dir_fd = ::dirfd(dir.get());
  Json entries = Json::array();
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno != 0) return Error{"cannot list " + path.string() + ": " + std::strerror(errno)};
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat own {};
    struct stat target {};
    const bool has_own = ::fstatat(dir_fd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0;
    const bool is_link = has_own && S_ISLNK(own.st_mode);
    const bool has_target = is_link ? ::fstatat(dir_fd, name.c_str(), &target, 0) == 0 : has_own;
    if (!is_link) target = own;
    Json item = Json::object();
    item["name"] = name;
    item["isDirectory"] = has_target && S_ISDIR(target.st_mode);
    item["isFile"] = has_target && S_ISREG(target.st_mode);
    item["isSymlink"] = is_link;
    entries.push_back(std::move(item));
  }
  return entries;
}

// Listed on a worker: a folder of very many entries, or a slow mount, would hold every window.
void op_read_dir(const FsContext& context, const ipc::Request& request, ipc::Responder responder) {
  auto path = scoped_path(context, request, "fs:read-dir");
  if (!path) return responder.reject(path.error());
  auto shared = std::make_shared<ipc::Responder>(std::move(responder));
  answer_in_background(std::move(shared), [folder = std::move(path.value())] { return list_folder(folder); });
}

// The largest file read-file answers. Its reply, the base64 text in a little JSON, goes to the
// page as a memory file, which the page's process holds only up to page_bytes::kMaxBytes; a reply
// any longer could reach the page only as a script string, copied on the main thread. A larger
// file is refused before it is read (read-file-into-page reads up to the read limit).
constexpr std::uintmax_t kMaxBase64ReadBytes = (framework::page_bytes::kMaxBytes - 64) / 4 * 3;
static_assert(kMaxBase64ReadBytes < fs::kMaxReadBytes);

// The file's bytes as base64 text (the page's fs module decodes them). Reading and encoding run
// on a worker, so a large file neither blocks the window nor costs more than a few times its size.
void op_read_file(const FsContext& context, const ipc::Request& request, ipc::Responder responder) {
  auto path = scoped_path(context, request, "fs:read-file");
  if (!path) return responder.reject(path.error());
  auto shared = std::make_shared<ipc::Responder>(std::move(responder));
  answer_in_background(std::move(shared), [file = std::move(path.value())]() -> Result<Json> {
    auto text = [&]() -> Result<std::string> {  // the bytes are gone before the reply is made
      auto bytes = fs::read_regular_file(file, kMaxBase64ReadBytes);
      if (!bytes) return Error{bytes.error()};
      return fs::base64_encode(bytes.value());
    }();
    if (!text) return Error{text.error()};
    return Json(std::move(text.value()));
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
  answer_in_background(std::move(shared), [file = std::move(path.value())]() -> Result<Json> {
    auto bytes = QUELVO_TRY(fs::read_regular_file(file));
    if (!framework::is_utf8_text(bytes)) return Error{"not UTF-8 text: " + file.string()};
    return Json(std::move(bytes));
  });
}

Result<Json> op_read_lines(const FsContext& context, const ipc::Request& request) {
  auto path = QUELVO_TRY(scoped_path(context, request, "fs:read-text-file-lines"));
  auto opened = QUELVO_TRY(fs::open_regular_file(path));
  fs::UniqueFd fd(g_unix_fd_list_get(opened.fds.get(), 0, nullptr));  // a duplicate of its own
  if (!fd) return Error{"cannot open " + path.string()};
  auto reader = std::make_shared<LineReader>(std::move(fd));
  return Json(context.services.resources->add(request.webview_label, std::string(kLineReaderKind), reader));
}

// The next line without its line end, or null after the last one.
Result<Json> next_line(LineReader& reader) {
  auto next = QUELVO_TRY(reader.next());
  if (!next) return Json(nullptr);
  std::string line = std::move(*next);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!framework::is_utf8_text(line)) return Error{"not UTF-8 text"};
  return Json(std::move(line));
}

// The handle is looked up here, on the main thread; the line is read on a worker in the reader's
// own queue (a line may be as long as the read limit). A handle closed meanwhile still ends the
// reads already asked for.
void op_read_lines_next(const FsContext& context, const ipc::Request& request, ipc::Responder responder) {
  auto id = ipc::arg<std::uint32_t>(request, "rid");
  if (!id) return responder.reject(id.error());
  auto reader = context.services.resources->get<LineReader>(id.value(), request.webview_label, kLineReaderKind);
  if (!reader) return responder.reject(unknown_resource_message(id.value()));
  auto shared = std::make_shared<ipc::Responder>(std::move(responder));
  reader->reads.post(answering(std::move(shared), [reader] { return next_line(*reader); }));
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
        {"read-text-file-lines", op_read_lines},
    };
    add_operations(ops, context, operations);
    ops.add("read-dir", [context](const ipc::Request& request, ipc::Responder responder) {
      op_read_dir(*context, request, std::move(responder));
    });
    ops.add("read-text-file-lines-next", [context](const ipc::Request& request, ipc::Responder responder) {
      op_read_lines_next(*context, request, std::move(responder));
    });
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
