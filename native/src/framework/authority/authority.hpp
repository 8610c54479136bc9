#pragma once
// The run-time access authority: decides whether a page may call a framework or plugin
// operation, from which window and which origin, and with which file-system scope.
//
// Operations are named by a key "<group>:<operation>" such as "shell:open" or
// "window:is-visible". The decision uses four read-only tables built once at start.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo::authority {

// Where a page comes from: the application's own asset origin, or anywhere else.
enum class ExecutionContext { Local, Remote };

// One grant of an operation: to pages of `context` in windows whose label matches one of
// `window_patterns` (or webviews matching `webview_patterns`), optionally with a path scope.
struct AllowedEntry {
  ExecutionContext context = ExecutionContext::Local;
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  std::optional<int> scope_id;
};

// Path patterns. "$APPCACHE" and "$APPDATA" stand for the application's cache and data
// directories; a trailing "/**" means every file and folder at any depth below.
struct PathScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct Tables {
  std::map<std::string, std::vector<AllowedEntry>, std::less<>> allowed;
  std::map<std::string, std::vector<AllowedEntry>, std::less<>> denied;
  std::map<int, PathScope> scopes;
  std::map<std::string, PathScope, std::less<>> global_scopes;  // by plugin (group) name
};

struct Caller {
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view origin;
};

// What an admitted call may touch: the scopes of the matching entries and the plugin's
// global scope. Operations without scopes get empty lists.
struct Admission {
  std::vector<PathScope> scopes;
  PathScope global_scope;
};

class Authority {
 public:
  Authority(Tables tables, std::string app_origin);

  // nullopt when the call is refused.
  std::optional<Admission> check(std::string_view key, const Caller& caller) const;

 private:
  ExecutionContext context_of(std::string_view origin) const;

  Tables tables_;
  std::string app_origin_;
};

// Rejection text of a refused call; names the full operation key.
std::string not_allowed_message(std::string_view key);

// Shell-style glob on labels: "*" any run of characters, "?" one character, the rest literal.
bool glob_match(std::string_view pattern, std::string_view text);

// The group part of a key ("fs" for "fs:read-text-file").
std::string_view group_of(std::string_view key);

}  // namespace quelvo::authority
