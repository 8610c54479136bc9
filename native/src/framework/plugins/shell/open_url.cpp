/*
 * Decides whether a URL may be opened by parsing it with GLib, then checking its scheme and the
 * part that scheme needs. Nothing is opened here; the result is success or an error that quotes
 * the URL with the reason.
 */
#include "framework/plugins/shell/open_url.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <string>

#include "framework/gobject_ptr.hpp"

namespace quelvo::plugins::shell {

namespace {

Error refused(std::string_view url, std::string_view why) {
  return Error{"shell:open refused " + std::string(url) + ": " + std::string(why)};
}

}  // namespace

Status check_openable_url(std::string_view url) {
  if (url.empty()) return refused(url, "the URL is empty");
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; }))
    return refused(url, "the URL contains spaces or control characters");
  // GLib needs a terminated string. The check above has already refused NUL bytes, so c_str()
  // covers the whole URL.
  const std::string text(url);
  framework::GUriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri) return refused(url, "not a valid URL");
  std::string scheme = g_uri_get_scheme(uri.get());
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  const char* host = g_uri_get_host(uri.get());
  const std::string path = g_uri_get_path(uri.get());
  if (scheme == "http" || scheme == "https") {
    if (!host || !*host) return refused(url, "the URL has no host");
    return ok_status();
  }
  if (scheme == "mailto" || scheme == "tel") {
    // The address may sit in the query, so "mailto:?to=x" passes while a bare "mailto:" is
    // refused.
    if (path.empty() && !g_uri_get_query(uri.get())) return refused(url, "the URL has no address");
    return ok_status();
  }
  return refused(url, "only http, https, mailto and tel URLs are opened");
}

}  // namespace quelvo::plugins::shell
