// The updater plugin. "check" fetches the release manifest from the configured endpoint and
// says whether a newer release exists. Downloading and installing are refused: this build
// never runs bytes it has not verified, and package installation belongs to the system.
#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/gobject_ptr.hpp"

#include "framework/plugins/core/function_plugin.hpp"
#include "framework/plugins/core/operation_support.hpp"
#include "framework/plugins/core/services.hpp"
#include "framework/plugins/updater/manifest.hpp"

namespace quelvo::plugins {

namespace {

// Declared as guint because the libsoup properties have that type and are passed through variable
// arguments, where nothing is converted.
constexpr guint kTimeoutSeconds = 30;
constexpr gsize kMaxManifestBytes = 1024 * 1024;

// Everything one check needs while it waits for the network. It has one owner at a time: a
// unique_ptr inside a function, and the raw callback pointer between check, on_manifest_answered
// and on_manifest_read.
struct PendingCheck {
  framework::GObjectPtr<SoupSession> session;
  framework::GObjectPtr<SoupMessage> message;
  framework::GObjectPtr<GInputStream> body;
  std::vector<char> buffer;  // one byte more than the limit, to tell "at the limit" from "over it"
  ipc::Responder responder;
  std::string current_version;  // the running application's
};

std::string error_text(const GError* error, const char* fallback) {
  return error && error->message ? error->message : fallback;
}

// Last step of a check. Taking ownership first means that each return below also frees the
// session, message, stream and buffer.
void on_manifest_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCheck> pending(static_cast<PendingCheck*>(data));
  gsize size = 0;
  GError* raw = nullptr;
  // The read ends when the stream ends or the buffer is full, so a size below the capacity is the
  // normal case and not an error.
  const bool read = g_input_stream_read_all_finish(G_INPUT_STREAM(source), result, &size, &raw);
  framework::GErrorPtr error(raw);
  if (!read)
    return pending->responder.reject("updater:check: " +
                                     error_text(error.get(), "the release manifest could not be read"));
  // Reading stopped at the limit; whatever else the server had is never read.
  if (size > kMaxManifestBytes) return pending->responder.reject("updater:check: the release manifest is too large");
  // If the running version cannot be parsed, the check goes on with a default SemVer instead of
  // failing.
  const auto current = parse_semver(pending->current_version).value_or(SemVer{});
  auto release = updater::newer_release(std::string_view(pending->buffer.data(), size), current);
  if (!release) return pending->responder.reject("updater:check: " + release.error());
  // The page gets null when there is no newer release or no build for this target.
  if (!release.value()) return pending->responder.resolve(nullptr);
  pending->responder.resolve(updater::to_json(*release.value(), pending->current_version));
}

void on_manifest_answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCheck> pending(static_cast<PendingCheck*>(data));
  GError* raw = nullptr;
  pending->body = framework::adopt(soup_session_send_finish(SOUP_SESSION(source), result, &raw));
  framework::GErrorPtr error(raw);
  if (!pending->body)
    return pending->responder.reject("updater:check: " +
                                     error_text(error.get(), "the release manifest could not be fetched"));
  // A send succeeds for any HTTP answer, so a 404 also arrives here and has to be turned away by
  // its status.
  const guint status = soup_message_get_status(pending->message.get());
  if (status < 200 || status >= 300)
    return pending->responder.reject("updater:check: the release manifest answered HTTP " + std::to_string(status));
  // An early refusal that saves reading the body. A server that announces no length passes this
  // test, and the size check after the read covers it.
  const goffset announced =
      soup_message_headers_get_content_length(soup_message_get_response_headers(pending->message.get()));
  if (announced > static_cast<goffset>(kMaxManifestBytes))
    return pending->responder.reject("updater:check: the release manifest is too large");
  // The capacity is 1048577 bytes. A manifest of exactly 1048576 is accepted; a longer one fills
  // the extra byte and is refused in on_manifest_read.
  pending->buffer.resize(kMaxManifestBytes + 1);
  // These values are fetched beforehand because pending.release() is an argument of the same call,
  // and the order in which arguments are evaluated is not fixed.
  GInputStream* stream = pending->body.get();
  void* buffer = pending->buffer.data();
  const gsize capacity = pending->buffer.size();
  // on_manifest_read takes the pending check back and frees it.
  g_input_stream_read_all_async(stream, buffer, capacity, G_PRIORITY_DEFAULT, nullptr, on_manifest_read,
                                pending.release());
}

void check(const std::string& endpoint, const std::string& current_version, ipc::Responder responder) {
  if (endpoint.empty()) return responder.reject("updater:check: no release endpoint is configured");
  // libsoup returns null when the text cannot be parsed as a URL.
  auto message = framework::adopt(soup_message_new("GET", endpoint.c_str()));
  if (!message) return responder.reject("updater:check: the configured endpoint is not a valid URL");
  auto session = framework::adopt(
      soup_session_new_with_options("timeout", kTimeoutSeconds, "idle-timeout", kTimeoutSeconds, nullptr));
  // Plain pointers are kept for the send, since the owning ones move into the pending check, which
  // keeps both objects alive until the callback.
  SoupSession* raw_session = session.get();
  SoupMessage* raw_message = message.get();
  auto pending = std::make_unique<PendingCheck>(
      PendingCheck{std::move(session), std::move(message), nullptr, {}, std::move(responder), current_version});
  // on_manifest_answered takes the pending check back and hands it on or frees it.
  soup_session_send_async(raw_session, raw_message, G_PRIORITY_DEFAULT, nullptr, on_manifest_answered,
                          pending.release());
}

}  // namespace

framework::PluginPtr make_updater_plugin() {
  return make_function_plugin("updater", [](framework::AppHandle& app, const nlohmann::json& settings,
                                            framework::OperationRegistrar& ops) {
    // The first configured endpoint.
    std::string endpoint;
    // Endpoints after the first are not used. If the setting is missing, empty or not text,
    // endpoint stays empty and "check" rejects when it is called; setup itself does not fail.
    if (auto endpoints = settings.find("endpoints"); endpoints != settings.end() && endpoints->is_array() &&
                                                      !endpoints->empty() && endpoints->front().is_string())
      endpoint = endpoints->front().get<std::string>();
    // The endpoint and version are copied into the handler because it runs after this setup
    // function has returned.
    ops.add("check", [endpoint, version = app.identity().version](const ipc::Request&, ipc::Responder responder) {
      check(endpoint, version, std::move(responder));
    });
    add_unsupported(ops, "updater", "download");
    add_unsupported(ops, "updater", "install");
    add_unsupported(ops, "updater", "download-and-install");
  });
}

}  // namespace quelvo::plugins
