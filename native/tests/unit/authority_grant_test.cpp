/*
 * Builds an Authority from granted_tables() and the app origin, then asks check() about keys under
 * various labels and origins. A passing check returns a value that carries the scopes of the key;
 * a refused one holds no value. The key list, its count for each group and the sizes of the tables
 * are compared with figures written out here, so a change to the grant has to be made in this code
 * as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "framework/authority/grant.hpp"

namespace quelvo::authority {
namespace {

constexpr std::string_view kAppOrigin = "quelvo-app://localhost";

Authority granted() { return Authority(granted_tables(), std::string(kAppOrigin)); }

TEST(Grant, HoldsTheSixteenGroupsWithTheirCounts) {
  const auto keys = granted_keys();
  // The sixteen counts below add up to 138, so a new key changes this figure, its group's count
  // and the size of tables.allowed expected further down.
  ASSERT_EQ(keys.size(), 138u);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // is_sorted accepts equal neighbours, so the set is what rules out duplicates.
  EXPECT_EQ(std::set<std::string_view>(keys.begin(), keys.end()).size(), keys.size());
  std::map<std::string_view, int> per_group;
  for (auto key : keys) ++per_group[group_of(key)];
  const std::map<std::string_view, int> expected = {
      {"app", 8},   {"deep-link", 1}, {"dialog", 2},   {"event", 4},  {"fs", 11},     {"image", 5},
      {"menu", 22}, {"os", 7},        {"path", 8},     {"resources", 1}, {"shell", 1}, {"store", 14},
      {"tray", 12}, {"updater", 4},   {"webview", 5},  {"window", 33}};
  EXPECT_EQ(per_group, expected);
}

TEST(Grant, EveryKeyIsAdmittedInMainFromTheAppOriginOnly) {
  const auto authority = granted();
  for (auto key : granted_keys()) {
    SCOPED_TRACE(std::string(key));
    EXPECT_TRUE(authority.check(key, {"main", "main", kAppOrigin}).has_value());
    // From here each call changes either the labels or the origin and keeps the other. "Main"
    // shows that case counts, and "main-2" that the grant is no prefix match.
    EXPECT_FALSE(authority.check(key, {"viewer-1", "viewer-1", kAppOrigin}).has_value());
    EXPECT_FALSE(authority.check(key, {"main", "main", "https://app.quelvo.io"}).has_value());
    EXPECT_FALSE(authority.check(key, {"main", "main", "quelvo-app://elsewhere"}).has_value());
    EXPECT_FALSE(authority.check(key, {"main", "main", ""}).has_value());
    EXPECT_FALSE(authority.check(key, {"Main", "Main", kAppOrigin}).has_value());
    EXPECT_FALSE(authority.check(key, {"main-2", "main-2", kAppOrigin}).has_value());
  }
}

TEST(Grant, RefusesWhatIsNotGranted) {
  const auto authority = granted();
  // Besides keys outside the grant, the list has near misses of shell:open: a trailing space,
  // capitals, the group alone and the name alone.
  for (std::string_view key :
       {"dialog:message", "dialog:ask", "shell:execute", "shell:spawn", "shell:kill", "shell:stdin-write",
        "deep-link:register", "deep-link:unregister", "deep-link:is-registered", "window:set-title",
        "window:set-size", "window:show", "window:hide", "window:maximize", "webview:create-webview",
        "fs:write-text-file", "fs:remove", "fs:rename", "fs:copy-file", "http:fetch",
        "process:exit", "process:restart", "shell:open ", "SHELL:open", "shell", "", "open"}) {
    SCOPED_TRACE(std::string(key));
    EXPECT_FALSE(authority.check(key, {"main", "main", kAppOrigin}).has_value());
  }
}

TEST(Grant, RefusalNamesTheFullKey) {
  EXPECT_EQ(not_allowed_message("dialog:message"),
            "dialog:message not allowed: the access grant of this window and origin does not include it");
}

TEST(Grant, TextReadAndWriteCarryTheirAppDirectoryScopesAndOthersNone) {
  const auto authority = granted();
  auto text = authority.check("fs:read-text-file", {"main", "main", kAppOrigin});
  ASSERT_TRUE(text.has_value());
  ASSERT_EQ(text->scopes.size(), 1u);
  EXPECT_EQ(text->scopes[0].allow, (std::vector<std::string>{"$APPCACHE/**", "$APPDATA/**"}));
  EXPECT_TRUE(text->scopes[0].deny.empty());
  EXPECT_TRUE(text->global_scope.allow.empty());
  for (std::string_view key : {"fs:read-file", "fs:exists", "fs:mkdir", "fs:read-dir", "fs:read-text-file-lines"}) {
    auto other = authority.check(key, {"main", "main", kAppOrigin});
    ASSERT_TRUE(other.has_value());
    EXPECT_TRUE(other->scopes.empty()) << key;
  }
  auto write = authority.check("fs:write-file", {"main", "main", kAppOrigin});
  ASSERT_TRUE(write.has_value());
  ASSERT_EQ(write->scopes.size(), 1u);
  EXPECT_EQ(write->scopes[0].allow, (std::vector<std::string>{"$APPCACHE/convert-input/**"}));
  const auto tables = granted_tables();
  EXPECT_TRUE(tables.denied.empty());
  EXPECT_EQ(tables.allowed.size(), 138u);
  // Two entries allow this key, yet check() gave a single scope above, so entries and scopes do
  // not match one to one.
  EXPECT_EQ(tables.allowed.at("fs:read-text-file").size(), 2u);
  EXPECT_EQ(tables.global_scopes.size(), 1u);
}

TEST(Grant, DeniedEntriesWin) {
  auto tables = granted_tables();
  // Only the denied side changes and the allowed entries stay, so the refusal shows which side
  // wins; event:listen then shows that a denial of one key leaves another alone.
  tables.denied["shell:open"].push_back(AllowedEntry{ExecutionContext::Local, {"*"}, {}, std::nullopt});
  Authority authority(tables, std::string(kAppOrigin));
  EXPECT_FALSE(authority.check("shell:open", {"main", "main", kAppOrigin}).has_value());
  EXPECT_TRUE(authority.check("event:listen", {"main", "main", kAppOrigin}).has_value());
}

}  // namespace
}  // namespace quelvo::authority
