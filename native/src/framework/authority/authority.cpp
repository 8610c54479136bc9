/*
 * Decides whether a caller may use a key, and with which scopes. The caller's origin is first
 * reduced to Local or Remote; the deny entries of the key are then tried, and the allow entries
 * only if no deny matched. Patterns are matched against the window and webview labels. An empty
 * result means refusal, whichever step caused it.
 */
#include "framework/authority/authority.hpp"

#include <algorithm>
#include <utility>

namespace quelvo::authority {

namespace {

bool entry_matches(const AllowedEntry& entry, ExecutionContext context, const Caller& caller) {
  if (entry.context != context) return false;
  auto matches = [](const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return glob_match(p, label); });
  };
  // One matching label is enough. An entry whose two pattern lists are both empty matches no
  // caller.
  return matches(entry.window_patterns, caller.window_label) ||
         matches(entry.webview_patterns, caller.webview_label);
}

}  // namespace

Authority::Authority(Tables tables, std::string app_origin)
    : tables_(std::move(tables)), app_origin_(std::move(app_origin)) {}

ExecutionContext Authority::context_of(std::string_view origin) const {
  // Without the empty check, a caller with an empty origin would equal an unset app origin and
  // count as Local.
  return (!app_origin_.empty() && origin == app_origin_) ? ExecutionContext::Local
                                                          : ExecutionContext::Remote;
}

std::optional<Admission> Authority::check(std::string_view key, const Caller& caller) const {
  const ExecutionContext context = context_of(caller.origin);

  if (auto denied = tables_.denied.find(key); denied != tables_.denied.end()) {
    // A single matching deny ends the check, however many allow entries would match.
    for (const auto& entry : denied->second)
      if (entry_matches(entry, context, caller)) return std::nullopt;
  }

  auto allowed = tables_.allowed.find(key);
  if (allowed == tables_.allowed.end()) return std::nullopt;

  Admission admission;
  bool admitted = false;
  // Does not stop at the first match, because each matching entry may contribute a scope.
  for (const auto& entry : allowed->second) {
    if (!entry_matches(entry, context, caller)) continue;
    // Tracked apart from the scopes, since an entry without a scope_id admits the caller and adds
    // none.
    admitted = true;
    if (entry.scope_id) {
      if (auto scope = tables_.scopes.find(*entry.scope_id); scope != tables_.scopes.end())
        admission.scopes.push_back(scope->second);
    }
  }
  if (!admitted) return std::nullopt;

  // Global scopes are stored per group, so all keys sharing the part before the colon get the same
  // one.
  if (auto global = tables_.global_scopes.find(group_of(key)); global != tables_.global_scopes.end())
    admission.global_scope = global->second;
  return admission;
}

std::string not_allowed_message(std::string_view key) {
  return std::string(key) + " not allowed: the access grant of this window and origin does not include it";
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtracking point for the last "*".
  size_t p = 0, t = 0;
  // Remembering the last "*" suffices, as an earlier one never needs to take more once a later one
  // is reached.
  size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    // Tested before the literal comparison, or a "*" in the text would use up the pattern's "*" as
    // an ordinary character.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Lets the "*" swallow one more character and retries. With "a*c" on "abcc", the "*" first
      // takes "b", the "c" matches too early, and the retry with "bc" reaches the end.
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars may match nothing, so "main*" accepts "main"; any other remaining pattern text
  // fails.
  return p == pattern.size();
}

std::string_view group_of(std::string_view key) {
  // Cuts at the first colon, so "a:b:c" belongs to group "a". The result is a view into `key`.
  auto colon = key.find(':');
  return colon == std::string_view::npos ? key : key.substr(0, colon);
}

}  // namespace quelvo::authority
