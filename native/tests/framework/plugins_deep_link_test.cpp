/*
 * Checks when a command line counts as a deep link and how the link schemes are read from the
 * settings. The schemes are passed to deep_link_from_args as a plain list, so the two functions
 * are tested apart.
 */
#include <gtest/gtest.h>

#include "framework/plugins/deep_link.hpp"

using quelvo::plugins::deep_link_from_args;

TEST(DeepLinkArgs, OnlyASingleUrlOfARegisteredSchemeIsALink) {
  const std::vector<std::string> schemes{"quelvo"};
  struct Case {
    std::vector<std::string> argv;
    std::optional<std::string> link;
  } cases[] = {
      {{"/bin/q", "quelvo://auth/callback?code=1&state=2"}, "quelvo://auth/callback?code=1&state=2"},
      {{"/bin/q", "QUELVO://auth/callback"}, "QUELVO://auth/callback"},
      {{"/bin/q"}, std::nullopt},
      {{"/bin/q", "quelvo://a", "quelvo://b"}, std::nullopt},
      {{"/bin/q", "--flag", "quelvo://a"}, std::nullopt},
      {{"/bin/q", "https://app.localhost/"}, std::nullopt},
      {{"/bin/q", "quelvo-app://localhost/"}, std::nullopt},
      {{"/bin/q", "quelvo:"}, std::nullopt},
      {{"/bin/q", "quelvo"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(deep_link_from_args(c.argv, schemes), c.link) << c.argv.size();
  // With no registered schemes, nothing is a link.
  EXPECT_EQ(deep_link_from_args({"/bin/q", "quelvo://a"}, {}), std::nullopt);
}

TEST(DeepLinkSettings, ReadsTheDesktopSchemes) {
  EXPECT_EQ(quelvo::plugins::deep_link_schemes({{"desktop", {{"schemes", {"quelvo"}}}}}),
            std::vector<std::string>{"quelvo"});
  EXPECT_TRUE(quelvo::plugins::deep_link_schemes(nullptr).empty());
  // A bare string in place of the list is ignored, not read as a single scheme.
  EXPECT_TRUE(quelvo::plugins::deep_link_schemes({{"desktop", {{"schemes", "quelvo"}}}}).empty());
  // Entries that are not strings, or are empty, are dropped while the valid ones are kept.
  EXPECT_EQ(quelvo::plugins::deep_link_schemes({{"desktop", {{"schemes", {"quelvo", 3, ""}}}}}),
            std::vector<std::string>{"quelvo"});
}
