/*
 * Feeds a table of URLs to check_openable_url and compares only whether each is accepted or
 * refused. One refusal is then compared word for word, because its text repeats the URL and lists
 * the accepted schemes.
 */
#include <gtest/gtest.h>

#include "framework/plugins/shell/open_url.hpp"

namespace quelvo::plugins {
namespace {

TEST(ShellOpen, OnlyWebMailAndPhoneUrls) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://app.quelvo.io/oauth2/authorize?x=1", true},
      {"http://app.localhost:8787/", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:someone@example.com", true},
      {"mailto:?subject=hi", true},
      {"tel:+4912345", true},
      {"https://", false},
      {"http:///path-only", false},
      {"mailto:", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"quelvo://auth/callback?code=1", false},
      {"data:text/html,hi", false},
      {"ftp://example.com/", false},
      {"smb://server/share", false},
      {"/usr/bin/xterm", false},
      {"example.com", false},
      {"https://exa mple.com", false},
      {"https://example.com/\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto checked = shell::check_openable_url(c.url);
    // error() is read only for a refused URL; an accepted one streams an empty string instead.
    EXPECT_EQ(checked.ok(), c.allowed) << (checked ? "" : checked.error());
  }
  EXPECT_EQ(shell::check_openable_url("file:///etc/passwd").error(),
            "shell:open refused file:///etc/passwd: only http, https, mailto and tel URLs are opened");
}

}  // namespace
}  // namespace quelvo::plugins
