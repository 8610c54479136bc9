/*
 * Gets an open file's bytes to a page through a module that WebKit loads into its web process. One
 * function tells WebKit where that module is and what start-up data to pass it; the other sends
 * the file descriptor to the web process in a user message. Each hand-over gets a new token, kept
 * in a heap record that travels as the callback's user data. The caller receives the token only
 * after the web process has answered that it holds the file.
 */
#include "framework/page_file_bytes.hpp"

#include <cstdio>
#include <memory>
#include <utility>

#include "framework/web_process/page_file_bytes.hpp"

namespace quelvo::framework {

namespace pb = page_bytes;

void load_page_file_module(WebKitWebContext* context, std::string_view app_origin, std::string_view frame_script) {
  GCharPtr exe(g_file_read_link("/proc/self/exe", nullptr));
  if (!exe) return;
  GCharPtr folder(g_path_get_dirname(exe.get()));
  GCharPtr modules(g_build_filename(folder.get(), pb::kModuleFolder, nullptr));
  if (!g_file_test(modules.get(), G_FILE_TEST_IS_DIR)) return;
  webkit_web_context_set_web_extensions_directory(context, modules.get());
  // The views need not end in a zero byte, but g_variant_new reads C strings here, so both are
  // copied first.
  const std::string origin(app_origin);
  const std::string script(frame_script);
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new(pb::kModuleDataParameters, origin.c_str(), script.c_str()));
}

namespace {

struct Handing {
  std::string token;
  std::function<void(Result<std::string>)> done;
};

void on_handed(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the record that hand_file_to_page released, so every return below frees it.
  std::unique_ptr<Handing> handing(static_cast<Handing*>(data));
  GError* raw_error = nullptr;
  GObjectPtr<WebKitUserMessage> answer(
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
  GErrorPtr error(raw_error);
  if (!answer) return handing->done(Error{std::string("the page cannot take the file: ") + (error ? error->message : "no answer")});
  auto* parameters = webkit_user_message_get_parameters(answer.get());
  // The type is checked first because g_variant_get does not report a mismatch as an error.
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(pb::kHandFileReplyParameters)))
    return handing->done(Error{"the page cannot take the file: malformed answer"});
  gboolean ok = FALSE;
  const char* reason = nullptr;
  // "&s" borrows the text from `parameters`, so `reason` is valid only while `answer` lives.
  g_variant_get(parameters, "(b&s)", &ok, &reason);
  if (!ok) return handing->done(Error{std::string("cannot read the file: ") + reason});
  handing->done(std::move(handing->token));
}

}  // namespace

void hand_file_to_page(WebKitWebView* view, GObjectPtr<GUnixFDList> fds, std::uint64_t size,
                       std::function<void(Result<std::string>)> done) {
  auto handing = std::make_unique<Handing>(Handing{pb::new_token(), std::move(done)});
  auto* message = webkit_user_message_new_with_fd_list(
      pb::kHandFileMessage,
      g_variant_new(pb::kHandFileParameters, handing->token.c_str(), static_cast<guint64>(size)), fds.get());
  webkit_web_view_send_message_to_page(view, message, nullptr, on_handed, handing.release());
}

}  // namespace quelvo::framework
