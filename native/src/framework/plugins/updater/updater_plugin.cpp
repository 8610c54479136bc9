// The updater plugin. "check" fetches the release manifest from the configured endpoint and
// says whether a newer release exists. Downloading and installing are refused: this build
// never runs bytes it has not verified, and package installation belongs to the system.
#include <libsoup/soup.h>

#include <memory>

#include "framework/gobject_ptr.hpp"

#include "framework/plugins/core/function_plugin.hpp"
#include "framework/plugins/core/operation_support.hpp"
#include "framework/plugins/core/services.hpp"
#include "framework/plugins/updater/manifest.hpp"

namespace quelvo::plugins {

namespace {

constexpr guint kTimeoutSeconds = 30;
constexpr gsize kMaxManifestBytes = 1024 * 1024;

struct PendingCheck {
  framework::GObjectPtr<SoupSession> session;
  framework::GObjectPtr<SoupMessage> message;
  ipc::Responder responder;
  std::string current_version;  // the running application's
};

void on_manifest(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCheck> pending(static_cast<PendingCheck*>(data));
  GError* raw = nullptr;
  framework::GBytesPtr bytes(soup_session_send_and_read_finish(SOUP_SESSION(source), result, &raw));
  framework::GErrorPtr error(raw);
  if (!bytes) {
    const std::string text = error && error->message ? error->message : "the release manifest could not be fetched";
    return pending->responder.reject("updater:check: " + text);
  }
  const guint status = soup_message_get_status(pending->message.get());
  if (status < 200 || status >= 300)
    return pending->responder.reject("updater:check: the release manifest answered HTTP " + std::to_string(status));
  gsize size = 0;
  const auto* data_bytes = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  if (size > kMaxManifestBytes) return pending->responder.reject("updater:check: the release manifest is too large");
  const auto current = parse_semver(pending->current_version).value_or(SemVer{});
  auto release = updater::newer_release(std::string_view(data_bytes ? data_bytes : "", size), current);
  if (!release) return pending->responder.reject("updater:check: " + release.error());
  if (!release.value()) return pending->responder.resolve(nullptr);
  pending->responder.resolve(updater::to_json(*release.value(), pending->current_version));
}

void check(const std::string& endpoint, const std::string& current_version, ipc::Responder responder) {
  if (endpoint.empty()) return responder.reject("updater:check: no release endpoint is configured");
  auto message = framework::adopt(soup_message_new("GET", endpoint.c_str()));
  if (!message) return responder.reject("updater:check: the configured endpoint is not a valid URL");
  auto session = framework::adopt(
      soup_session_new_with_options("timeout", kTimeoutSeconds, "idle-timeout", kTimeoutSeconds, nullptr));
  SoupSession* raw_session = session.get();
  SoupMessage* raw_message = message.get();
  auto pending = std::make_unique<PendingCheck>(PendingCheck{std::move(session), std::move(message), std::move(responder), current_version});
  // on_manifest takes the pending check back and frees it.
  soup_session_send_and_read_async(raw_session, raw_message, G_PRIORITY_DEFAULT, nullptr, on_manifest, pending.release());
}

}  // namespace

framework::PluginPtr make_updater_plugin() {
  return make_function_plugin("updater", [](framework::AppHandle& app, const nlohmann::json& settings,
                                            framework::OperationRegistrar& ops) {
    // The first configured endpoint.
    std::string endpoint;
    if (auto endpoints = settings.find("endpoints"); endpoints != settings.end() && endpoints->is_array() &&
                                                      !endpoints->empty() && endpoints->front().is_string())
      endpoint = endpoints->front().get<std::string>();
    ops.add("check", [endpoint, version = app.identity().version](const ipc::Request&, ipc::Responder responder) {
      check(endpoint, version, std::move(responder));
    });
    add_unsupported(ops, "updater", "download");
    add_unsupported(ops, "updater", "install");
    add_unsupported(ops, "updater", "download-and-install");
  });
}

}  // namespace quelvo::plugins
