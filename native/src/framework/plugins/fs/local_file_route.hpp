#pragma once
// Local files read through the app origin: a page of the application fetches
// "<app origin>/local-file?path=<absolute path, percent-encoded>" with the request header
// `kLocalFileHeader` and gets the file's bytes as the response body, streamed from the file as
// the page takes them. The bytes never cross the IPC bridge, so a large file costs about its own
// size in the page and nothing in between. The body is exactly the Content-Length announced: a
// file that grows, shrinks or is rewritten while it is read ends the response with an error
// ("the file changed while it was read") instead.
//
// A read is admitted exactly when fs:read-file would admit the same path for the same window:
// the same grant, the same scopes (the run-time scope of allow_file included), the same
// canonical path and the same refusal of folders, devices and oversized files. It is answered
// only for the application's own pages: a webview of an application window whose main frame
// shows the app origin, asking with a script request (the header, which neither a plain
// element load nor a navigation can send) from the app origin itself (a sandboxed or foreign
// frame's request carries another Origin).
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "framework/app/app.hpp"
#include "framework/authority/authority.hpp"
#include "framework/plugins/fs/scope.hpp"

namespace quelvo::plugins::fs {

inline constexpr std::string_view kLocalFilePath = "/local-file";
inline constexpr std::string_view kLocalFileHeader = "Quelvo-Read-File";

// What a local-file read is checked against.
struct LocalFileAccess {
  std::shared_ptr<const authority::Authority> authority;
  std::shared_ptr<const RuntimeScope> runtime;
  std::string app_origin;  // e.g. "quelvo-app://localhost"
  std::string identifier;  // names the application's own directories
};

// True when `uri` names the local-file route of `app_origin` (whatever its query).
bool is_local_file_request(std::string_view uri, std::string_view app_origin);

// The outcome of the checks: the canonical file to stream (status 200), or the HTTP status and
// the text the page gets instead (fs:read-file's rejection text where it has one).
struct LocalFileDecision {
  int status = 200;
  std::string message;
  std::filesystem::path file;
  bool admitted() const { return status == 200; }
};

LocalFileDecision decide_local_file_read(const framework::SchemeRequest& request, const LocalFileAccess& access);

// Decides, then opens the file and checks what was opened (an ordinary file within the read
// limit); the response streams it through bounded_file_stream.
framework::SchemeResponse serve_local_file(const framework::SchemeRequest& request, const LocalFileAccess& access);

}  // namespace quelvo::plugins::fs
