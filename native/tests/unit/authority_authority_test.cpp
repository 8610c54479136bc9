/*
 * Runs glob_match over a table of patterns and texts, each row with the answer it must give.
 */
#include <gtest/gtest.h>

#include "framework/authority/authority.hpp"

namespace quelvo::authority {
namespace {

TEST(Glob, LabelPatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // A star may stand for nothing, but "viewer-*" still needs the dash; in "abcbc" the star must
  // reach past the first c.
  const Case cases[] = {
      {"main", "main", true},       {"main", "main2", false},     {"main", "mai", false},
      {"viewer-*", "viewer-12", true}, {"viewer-*", "viewer-", true}, {"viewer-*", "viewer", false},
      {"*", "", true},              {"?", "", false},             {"v?", "v1", true},
      {"*-*", "a-b-c", true},       {"a*c", "abcbc", true},       {"a*c", "abcb", false},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

}  // namespace
}  // namespace quelvo::authority
