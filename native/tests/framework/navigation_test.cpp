#include <gtest/gtest.h>

#include "framework/app/navigation.hpp"
#include "framework/system_browser.hpp"

using quelvo::framework::decide_navigation;
using quelvo::framework::NavigationDecision;
using quelvo::framework::NavigationRequest;

TEST(NavigationPolicy, KeepsFramesInTheAppAndSendsFollowedLinksToTheBrowser) {
  const char* origin = "quelvo-app://localhost";
  struct Case {
    const char* uri;
    bool new_window;
    bool user;
    NavigationDecision expected;
  } cases[] = {
      {"quelvo-app://localhost/index.html", false, false, NavigationDecision::Allow},
      {"quelvo-app://localhost/?viewer=x", false, true, NavigationDecision::Allow},
      {"about:srcdoc", false, false, NavigationDecision::Allow},
      {"blob:quelvo-app://localhost/5f0c", false, false, NavigationDecision::Allow},
      {"data:text/html,hi", false, false, NavigationDecision::Allow},
      {"https://example.com/a", false, true, NavigationDecision::OpenExternally},
      {"HTTP://example.com/", false, true, NavigationDecision::OpenExternally},
      {"mailto:someone@example.com", false, true, NavigationDecision::OpenExternally},
      {"https://example.com/a", false, false, NavigationDecision::Refuse},  // scripted redirect
      {"https://example.com/a", true, false, NavigationDecision::OpenExternally},  // window.open
      {"quelvo-app://localhost/index.html", true, true, NavigationDecision::Refuse},  // no pop-ups
      {"file:///etc/passwd", false, true, NavigationDecision::Refuse},
      {"ftp://example.com/", false, true, NavigationDecision::Refuse},
      {"quelvo://auth/callback?code=1", false, true, NavigationDecision::Refuse},
      {"javascript:alert(1)", true, true, NavigationDecision::Refuse},
      {"quelvo-app://localhost.evil/", false, true, NavigationDecision::Refuse},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decide_navigation(NavigationRequest{c.uri, c.new_window, c.user}, origin), c.expected) << c.uri;
}

TEST(NavigationPolicy, ExternalLinksNeedAHost) {
  using quelvo::framework::is_external_link;
  EXPECT_TRUE(is_external_link("https://a.b/"));
  EXPECT_FALSE(is_external_link("https://"));
  EXPECT_FALSE(is_external_link("https:foo"));
  EXPECT_FALSE(is_external_link("mailto:"));
}

TEST(MediaCapture, GrantedToTheAppOriginOnly) {
  using quelvo::framework::grant_media_capture;
  EXPECT_TRUE(grant_media_capture("quelvo-app://localhost", "quelvo-app://localhost"));
  EXPECT_FALSE(grant_media_capture("https://app.localhost", "quelvo-app://localhost"));
  EXPECT_FALSE(grant_media_capture("", "quelvo-app://localhost"));
}
