#include "framework/plugins/fs/local_file_route.hpp"

#include <fcntl.h>
#include <glib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "framework/gobject_ptr.hpp"
#include "framework/plugins/fs/bounded_file_stream.hpp"
#include "framework/plugins/fs/file_access.hpp"

namespace quelvo::plugins::fs {

namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kAccessKey = "fs:read-file";

LocalFileDecision refused(int status, std::string message) { return LocalFileDecision{status, std::move(message), {}}; }

std::optional<std::string_view> header(const framework::SchemeRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.headers)
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
  return std::nullopt;
}

// The percent-decoded value of the one `path` parameter of the query; nothing when it is
// missing, given twice, or not decodable (an escaped NUL included).
std::optional<std::string> path_parameter(std::string_view uri) {
  const auto question = uri.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = uri.substr(question + 1);
  query = query.substr(0, query.find('#'));
  std::optional<std::string> found;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (!pair.starts_with("path=")) continue;
    if (found) return std::nullopt;
    const std::string_view escaped = pair.substr(5);
    framework::GCharPtr decoded(g_uri_unescape_segment(escaped.data(), escaped.data() + escaped.size(), nullptr));
    if (!decoded) return std::nullopt;
    found = std::string(decoded.get());
  }
  return found;
}

framework::SchemeResponse text_response(int status, const std::string& text) {
  framework::SchemeResponse response;
  response.status = status;
  response.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}};
  response.body.assign(text.begin(), text.end());
  return response;
}

// `uri` is a page of `origin` (exactly that scheme, host and port).
bool is_page_of(std::string_view uri, std::string_view origin) {
  if (origin.empty() || !uri.starts_with(origin)) return false;
  const auto rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace

bool is_local_file_request(std::string_view uri, std::string_view app_origin) {
  if (!is_page_of(uri, app_origin)) return false;
  uri.remove_prefix(app_origin.size());
  if (!uri.starts_with(kLocalFilePath)) return false;
  uri.remove_prefix(kLocalFilePath.size());
  return uri.empty() || uri.front() == '?' || uri.front() == '#';
}

LocalFileDecision decide_local_file_read(const framework::SchemeRequest& request, const LocalFileAccess& access) {
  const std::string not_allowed = authority::not_allowed_message(kAccessKey);
  if (request.method != "GET") return refused(405, "only GET reads a local file");
  // The sender: a page of the app origin in one of the application's windows, asking by script
  // from the app origin itself.
  if (request.window_label.empty() || !is_page_of(request.main_frame_uri, access.app_origin))
    return refused(403, not_allowed);
  if (!header(request, kLocalFileHeader)) return refused(403, not_allowed);
  if (auto origin = header(request, "Origin"); origin && *origin != access.app_origin) return refused(403, not_allowed);
  auto admission = access.authority->check(kAccessKey, {request.window_label, request.window_label, access.app_origin});
  if (!admission) return refused(403, not_allowed);

  auto path = path_parameter(request.uri);
  if (!path) return refused(400, "invalid arguments for command plugin:fs|read-file: missing argument path");
  auto file = resolve_in_scope(*path, *admission, app_dirs_from_environment(access.identifier), *access.runtime);
  if (!file) return refused(403, file.error());
  if (auto readable = check_readable_file(file.value()); !readable) {
    std::error_code ec;
    return refused(stdfs::exists(file.value(), ec) ? 403 : 404, readable.error());
  }
  return LocalFileDecision{200, {}, std::move(file.value())};
}

framework::SchemeResponse serve_local_file(const framework::SchemeRequest& request, const LocalFileAccess& access) {
  auto decision = decide_local_file_read(request, access);
  if (!decision.admitted()) return text_response(decision.status, decision.message);
  const auto& path = decision.file;
  // What is streamed is what was opened, checked again on the open file itself and opened without
  // following a link: a file swapped for a folder, a device, a FIFO or a link after the checks
  // above is refused here. The stream owns the descriptor.
  auto opened = open_regular_file(path);
  if (!opened) {
    std::error_code ec;
    return text_response(stdfs::exists(path, ec) ? 403 : 404, opened.error());
  }
  UniqueFd fd(g_unix_fd_list_get(opened.value().fds.get(), 0, nullptr));  // a duplicate of its own
  if (!fd) return text_response(403, "cannot read " + path.string());
  // The body is the size announced below and not a byte more; a file that changes while the page
  // reads it ends the response with an error the page's read sees. Read on GLib's workers.
  const std::uint64_t size = opened.value().size;
  auto stream = bounded_file_stream(std::move(fd), size);

  framework::SchemeResponse response;
  response.headers = {{"Content-Type", "application/octet-stream"},
                      {"Content-Length", std::to_string(size)},
                      {"Cache-Control", "no-store"},
                      {"X-Content-Type-Options", "nosniff"}};
  response.stream = std::move(stream);
  response.stream_size = static_cast<std::int64_t>(size);
  return response;
}

}  // namespace quelvo::plugins::fs
