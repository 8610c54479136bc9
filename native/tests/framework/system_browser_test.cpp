/*
 * Covers opening a URL outside the app in three steps: deciding whether the URL may be opened,
 * listing the programs to try, and judging from exit status and elapsed time whether a launched
 * program counts as having opened it. No program is started; the tests pass in URLs, variable
 * texts and wait statuses directly.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "framework/system_browser.hpp"

namespace quelvo::framework {
namespace {

TEST(OpenableUrls, OnlyWebMailAndPhoneUrls) {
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
      {"TEL:+4912345", true},
      {"https://", false},
      {"https:foo", false},
      {"http:///path-only", false},
      {"mailto:", false},
      {"tel:", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"quelvo://auth/callback?code=1", false},
      {"data:text/html,hi", false},
      {"about:blank", false},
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
    auto checked = check_openable_url(c.url);
    // The error is read only when the check failed, as a successful result has none.
    EXPECT_EQ(checked.ok(), c.allowed) << (checked ? "" : checked.error());
    // Both functions must give the same verdict on each URL.
    EXPECT_EQ(is_openable_url(c.url), c.allowed);
  }
  EXPECT_EQ(check_openable_url("file:///etc/passwd").error(), "only http, https, mailto and tel URLs are opened");
}

// The variable is a colon-separated list whose entries go between the two fixed launchers:
// w3m:lynx gives four launchers in all. An entry's %s is replaced by the URL, even inside a word,
// and an entry without %s gets the URL as its last argument. Each launcher is an argument list, so
// the & in the URL stays within one argument.
TEST(BrowserFallbacks, XdgOpenThenTheBrowserVariableThenTheSystemChoice) {
  const std::string url = "https://app.localhost/oauth2/authorize?a=1&b=2";
  struct Case {
    const char* variable;
    std::vector<std::vector<std::string>> expected;
  } cases[] = {
      {"", {{"xdg-open", url}, {"x-www-browser", url}}},
      {"firefox", {{"xdg-open", url}, {"firefox", url}, {"x-www-browser", url}}},
      {"w3m:lynx", {{"xdg-open", url}, {"w3m", url}, {"lynx", url}, {"x-www-browser", url}}},
      {"chromium --new-window %s", {{"xdg-open", url}, {"chromium", "--new-window", url}, {"x-www-browser", url}}},
      {"open-it --url=%s", {{"xdg-open", url}, {"open-it", "--url=" + url}, {"x-www-browser", url}}},
      // Empty entries and text the shell rules cannot split are skipped.
      {"::'unclosed:b", {{"xdg-open", url}, {"b", url}, {"x-www-browser", url}}},
  };
  for (const auto& c : cases) EXPECT_EQ(fallback_launchers(url, c.variable), c.expected) << c.variable;
}

// Only a failure inside the launch window counts. At kLaunchWindowMs - 1 a crash is still
// reported, while at exactly kLaunchWindowMs exit status 1 already passes as opened. Exit status 0
// is a success however early it comes.
TEST(LaunchedBrowser, FailingAtOnceIsNotOpening) {
  struct Case {
    // A raw status as wait() reports it, not an exit code: W_EXITCODE(1, 0) is 256, exit code 1 in
    // the high byte with no signal in the low bits.
    std::optional<int> wait_status;  // none: still running
    std::uint64_t elapsed_ms;
    const char* failure;  // nullptr: counts as opened
  } cases[] = {
      {W_EXITCODE(0, 0), 5, nullptr},  // handed the URL on and ended
      {std::nullopt, kLaunchWindowMs, nullptr},  // stays in the foreground
      {W_EXITCODE(1, 0), 40, "ended at once with exit status 1"},  // e.g. refusing to run as root
      {W_EXITCODE(127, 0), 0, "ended at once with exit status 127"},
      {W_EXITCODE(0, SIGSEGV), kLaunchWindowMs - 1, "was ended at once by signal 11"},
      // Whatever happens after the window is the browser's own business, not a failure to open.
      {W_EXITCODE(1, 0), kLaunchWindowMs, nullptr},
      {W_EXITCODE(0, SIGKILL), 60'000, nullptr},
  };
  for (const auto& c : cases) {
    // A status of -1 in the trace means the program was still running.
    SCOPED_TRACE(testing::Message() << "status " << c.wait_status.value_or(-1) << " after " << c.elapsed_ms << " ms");
    auto judged = judge_launch(c.wait_status, c.elapsed_ms);
    EXPECT_EQ(judged.ok(), c.failure == nullptr);
    // The text is read only if a failure was both expected and reported; a mismatch has already
    // been recorded by the check above.
    if (c.failure && !judged) {
      EXPECT_EQ(judged.error(), c.failure);
    }
  }
}

}  // namespace
}  // namespace quelvo::framework
