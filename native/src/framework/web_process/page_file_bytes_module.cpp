// The web-process module: loaded by WebKit into every web process of the application (see
// page_file_bytes.hpp). It takes open files handed over by the application and reads each, on a
// worker, straight into a byte array of the page's script heap, which the page takes once.
//
// The web-process API cannot be used beside the application's WebKit headers, so this file keeps
// its own few owning handles instead of framework/gobject_ptr.hpp.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "framework/web_process/page_file_bytes.hpp"

namespace {

namespace pb = quelvo::framework::page_bytes;

template <auto release>
struct Release {
  template <typename T>
  void operator()(T* handle) const {
    if (handle) release(handle);
  }
};
using ContextPtr = std::unique_ptr<JSCContext, Release<g_object_unref>>;
using ValuePtr = std::unique_ptr<JSCValue, Release<g_object_unref>>;
using ErrorPtr = std::unique_ptr<GError, Release<g_error_free>>;

// The bytes read for the page, waiting to be taken (each a byte array of the page's own script
// heap), and how many bytes are being read for it. Together they stay within kMaxBytes, so a page
// that asks and never takes cannot grow its process without end.
struct HeldFiles {
  struct Held {
    ValuePtr array;
    gsize size = 0;
  };
  std::map<std::string, Held, std::less<>> held;
  gsize reading = 0;        // bytes being read
  gsize reading_files = 0;  // and in how many files
  guint64 document = 0;     // counts the main frame's documents: a read for an earlier one is dropped

  gsize waiting() const {
    gsize total = reading;
    for (const auto& [token, file] : held) total += file.size;
    return total;
  }
  std::size_t waiting_files() const { return held.size() + reading_files; }
};
constexpr const char* kHeldKey = "quelvo-held-files";

HeldFiles& held_files(WebKitWebPage* page) {
  auto* files = static_cast<HeldFiles*>(g_object_get_data(G_OBJECT(page), kHeldKey));
  if (files) return *files;
  auto owned = std::make_unique<HeldFiles>();
  files = owned.get();
  g_object_set_data_full(G_OBJECT(page), kHeldKey, owned.release(),
                         [](gpointer table) { std::unique_ptr<HeldFiles>(static_cast<HeldFiles*>(table)); });
  return *files;
}

// One file being read: its descriptor, where its bytes go, and the message to answer. The worker
// touches only `fd`, `into` and `size`; the script value is let go on the main thread (on_read).
struct Reading {
  int fd = -1;
  char* into = nullptr;  // the array's bytes, kept in place by `array`
  gsize size = 0;
  std::string token;
  guint64 document = 0;  // HeldFiles::document when it was asked for
  ValuePtr array;
  WebKitUserMessage* message = nullptr;  // a reference
  ~Reading() {
    if (fd >= 0) close(fd);
    if (message) g_object_unref(message);
  }
};

void reply(WebKitUserMessage* message, bool ok, const std::string& reason) {
  webkit_user_message_send_reply(
      message, webkit_user_message_new(pb::kHandFileMessage,
                                       g_variant_new(pb::kHandFileReplyParameters, ok, reason.c_str())));
}

// On a worker: exactly `size` bytes; a file that shrank meanwhile, or a read error, fails the read.
void read_file(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  const auto* reading = static_cast<const Reading*>(task_data);
  gsize done = 0;
  while (done < reading->size) {
    const auto got = read(reading->fd, reading->into + done, reading->size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return g_task_return_new_error(task, G_IO_ERROR, g_io_error_from_errno(errno), "%s", g_strerror(errno));
    if (got == 0) return g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "the file changed while it was read");
    done += static_cast<gsize>(got);
  }
  g_task_return_boolean(task, TRUE);
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
  auto* page = WEBKIT_WEB_PAGE(source);
  auto* reading = static_cast<Reading*>(g_task_get_task_data(G_TASK(result)));
  ValuePtr array = std::move(reading->array);
  auto& files = held_files(page);
  files.reading -= reading->size;
  files.reading_files -= 1;
  GError* raw_error = nullptr;
  const bool read = g_task_propagate_boolean(G_TASK(result), &raw_error);
  ErrorPtr error(raw_error);
  if (!read) return reply(reading->message, false, error ? error->message : "cannot read the file");
  if (reading->document != files.document) return reply(reading->message, false, "the page was left");
  files.held.insert_or_assign(reading->token, HeldFiles::Held{std::move(array), reading->size});
  reply(reading->message, true, "");
}

// The script context of the page's app-origin document, set when its window object is made.
constexpr const char* kContextKey = "quelvo-app-page-context";

// A byte array of `size` in the app page's heap, made without any of the page's globals; none
// when the page shows no app-origin document.
ValuePtr new_byte_array(WebKitWebPage* page, gsize size) {
  auto* context = static_cast<JSCContext*>(g_object_get_data(G_OBJECT(page), kContextKey));
  if (!context) return nullptr;
  ValuePtr array(jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size));
  if (jsc_context_get_exception(context)) jsc_context_clear_exception(context);
  if (!array || !jsc_value_is_typed_array(array.get()) || jsc_value_typed_array_get_length(array.get()) != size)
    return nullptr;
  return array;
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), pb::kHandFileMessage) != 0) return FALSE;
  auto* parameters = webkit_user_message_get_parameters(message);
  auto* fds = webkit_user_message_get_fd_list(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(pb::kHandFileParameters)) || !fds ||
      g_unix_fd_list_get_length(fds) != 1) {
    reply(message, false, "malformed message");
    return TRUE;
  }
  auto reading = std::make_unique<Reading>();
  const char* token = nullptr;
  guint64 size = 0;
  g_variant_get(parameters, "(&st)", &token, &size);
  reading->token = token;
  reading->message = WEBKIT_USER_MESSAGE(g_object_ref(message));
  reading->fd = g_unix_fd_list_get(fds, 0, nullptr);
  if (reading->fd < 0 || reading->token.empty()) {
    reply(message, false, "malformed message");
    return TRUE;
  }
  auto& files = held_files(page);
  if (const char* refusal = pb::hand_over_refusal(files.waiting(), files.waiting_files(), size)) {
    reply(message, false, refusal);
    return TRUE;
  }
  reading->size = static_cast<gsize>(size);
  reading->array = new_byte_array(page, reading->size);
  if (!reading->array) {
    reply(message, false, "the page cannot hold the file");
    return TRUE;
  }
  gsize length = 0;
  reading->into = static_cast<char*>(jsc_value_typed_array_get_data(reading->array.get(), &length));
  files.reading += reading->size;
  files.reading_files += 1;
  reading->document = files.document;
  GTask* task = g_task_new(page, nullptr, on_read, nullptr);
  g_task_set_task_data(task, reading.release(), [](gpointer r) { std::unique_ptr<Reading>(static_cast<Reading*>(r)); });
  g_task_run_in_thread(task, read_file);
  g_object_unref(task);
  return TRUE;
}

// The page's function: the held bytes of `token` as an ArrayBuffer, once.
JSCValue* take(const char* token, gpointer page) {
  auto* context = jsc_context_get_current();
  auto& files = held_files(WEBKIT_WEB_PAGE(page));
  const auto found = token ? files.held.find(std::string_view(token)) : files.held.end();
  if (found == files.held.end()) return jsc_value_new_null(context);
  ValuePtr array = std::move(found->second.array);
  files.held.erase(found);
  return jsc_value_typed_array_get_buffer(array.get());
}

// The page's function: `text` (a request's arguments) sent to the application as a memory file;
// answers the token the request names it by, or null when it cannot be sent.
JSCValue* send_arguments(const char* text, gpointer page) {
  auto* context = jsc_context_get_current();
  const auto size = text ? std::strlen(text) : 0;
  if (!text || size > pb::kMaxSendBytes) return jsc_value_new_null(context);
  const int fd = pb::memory_file_of(std::string_view(text, size), "quelvo-arguments");
  if (fd < 0) return jsc_value_new_null(context);
  const auto token = pb::new_token();
  std::unique_ptr<GUnixFDList, Release<g_object_unref>> fds(g_unix_fd_list_new_from_array(&fd, 1));
  webkit_web_page_send_message_to_view(
      WEBKIT_WEB_PAGE(page),
      webkit_user_message_new_with_fd_list(pb::kSendArgumentsMessage,
                                           g_variant_new(pb::kSendArgumentsParameters, token.c_str(),
                                                         static_cast<guint64>(size)),
                                           fds.get()),
      nullptr, nullptr, nullptr);
  return jsc_value_new_string(context, token.c_str());
}

// What the application gave the module at its start (kModuleDataParameters); lives as long as the
// web process.
struct ModuleData {
  std::string origin;
  std::string frame_script;
};

// The application's frame script, run in `frame` before any script of its page.
void run_frame_script(WebKitScriptWorld* world, WebKitFrame* frame, const std::string& script) {
  ContextPtr context(webkit_frame_get_js_context_for_script_world(frame, world));
  if (!context) return;
  ValuePtr result(jsc_context_evaluate(context.get(), script.data(), static_cast<gssize>(script.size())));
  if (jsc_context_get_exception(context.get())) jsc_context_clear_exception(context.get());
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
  const auto& module = *static_cast<const ModuleData*>(data);
  // Every frame, whatever it shows: a subframe's handlers reach the application just as well.
  run_frame_script(world, frame, module.frame_script);
  if (!webkit_frame_is_main_frame(frame)) return;
  const char* origin = module.origin.c_str();
  // A new document: what the last one did not take is dropped.
  auto& files = held_files(page);
  files.held.clear();
  files.document += 1;
  g_object_set_data(G_OBJECT(page), kContextKey, nullptr);
  const char* uri = webkit_frame_get_uri(frame);
  if (!uri || !pb::is_origin_page(uri, origin)) return;
  ContextPtr context(webkit_frame_get_js_context_for_script_world(frame, world));
  g_object_set_data_full(G_OBJECT(page), kContextKey, g_object_ref(context.get()), g_object_unref);
  ValuePtr function(jsc_value_new_function(context.get(), pb::kTakeFunction, G_CALLBACK(take), page, nullptr,
                                           JSC_TYPE_VALUE, 1, G_TYPE_STRING));
  ValuePtr global(jsc_context_get_global_object(context.get()));
  // Neither writable nor configurable: no script of the page can put another in its place.
  jsc_value_object_define_property_data(global.get(), pb::kTakeFunction, JSC_VALUE_PROPERTY_ENUMERABLE,
                                        function.get());
  ValuePtr send(jsc_value_new_function(context.get(), pb::kSendFunction, G_CALLBACK(send_arguments), page, nullptr,
                                       JSC_TYPE_VALUE, 1, G_TYPE_STRING));
  jsc_value_object_define_property_data(global.get(), pb::kSendFunction, JSC_VALUE_PROPERTY_ENUMERABLE, send.get());
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

// The application passes its origin and the frame script; the module serves nothing without them.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                const GVariant* user_data) {
  auto* data = const_cast<GVariant*>(user_data);
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE(pb::kModuleDataParameters))) return;
  const char* origin = nullptr;
  const char* frame_script = nullptr;
  g_variant_get(data, "(&s&s)", &origin, &frame_script);
  // Lives as long as the web process.
  auto owned = std::make_unique<ModuleData>(ModuleData{origin, frame_script});
  auto* module = owned.get();
  g_object_set_data_full(G_OBJECT(extension), "quelvo-module-data", owned.release(),
                         [](gpointer kept) { std::unique_ptr<ModuleData>(static_cast<ModuleData*>(kept)); });
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   module);
}
