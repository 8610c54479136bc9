/*
 * Checks how a page's request for a new window is turned into options. resolve_app_url turns a
 * relative or absolute URL into a full one on the app origin or refuses it, and
 * parse_window_options returns such a resolved URL with the label, title and sizes. A refusal is a
 * result that tests false, so each test checks the result before reading value(). The helpers
 * origin_of_uri and string_field report a miss with an empty or fallback string instead.
 */
#include <gtest/gtest.h>

#include "framework/app/window_options.hpp"

using namespace quelvo::framework;

TEST(WindowOptions, OnlyAppOriginUrlsOpenInWindows) {
  const char* origin = "quelvo-app://localhost";
  struct Case {
    const char* url;
    const char* resolved;  // nullptr: refused
  } cases[] = {
      {"index.html", "quelvo-app://localhost/index.html"},
      {"/?viewer=notes%2Fa.md", "quelvo-app://localhost/?viewer=notes%2Fa.md"},
      {"?viewer=x", "quelvo-app://localhost/?viewer=x"},
      {"quelvo-app://localhost/index.html", "quelvo-app://localhost/index.html"},
      {"https://example.com/", nullptr},
      {"//example.com/x", nullptr},
      {"javascript:alert(1)", nullptr},
      {"file:///etc/passwd", nullptr},
      {"quelvo-app://other/", nullptr},
  };
  for (const auto& c : cases) {
    auto r = resolve_app_url(c.url, origin);
    if (c.resolved) {
      // The assertion ends the test here on a refusal, so value() is not read from a failed
      // result.
      ASSERT_TRUE(r) << c.url;
      EXPECT_EQ(r.value(), c.resolved);
    } else {
      EXPECT_FALSE(r) << c.url;
    }
  }
}

TEST(WindowOptions, ParsesTheViewerWindowRequest) {
  auto parsed = parse_window_options(
      {{"label", "viewer-7"}, {"url", "/?viewer=a.md"}, {"title", "a.md"}, {"width", 900}, {"height", 1000}},
      "quelvo-app://localhost");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed.value().label, "viewer-7");
  EXPECT_EQ(parsed.value().url, "quelvo-app://localhost/?viewer=a.md");
  EXPECT_EQ(parsed.value().width, 900);
  EXPECT_EQ(parsed.value().height, 1000);
  // The request names no min_width, so this is the default rather than a parsed value.
  EXPECT_EQ(parsed.value().min_width, 0);

  EXPECT_FALSE(parse_window_options({{"url", "/"}}, "quelvo-app://localhost"));                  // no label
  EXPECT_FALSE(parse_window_options({{"label", "a b"}}, "quelvo-app://localhost"));              // bad label
  EXPECT_FALSE(parse_window_options({{"label", "v"}, {"width", -5}}, "quelvo-app://localhost"));  // bad size
  // A size given as text refuses the whole request; it is not converted or replaced by a default.
  EXPECT_FALSE(parse_window_options({{"label", "v"}, {"width", "wide"}}, "quelvo-app://localhost"));
  // An array has no members to look up by name, and it must be refused without throwing.
  EXPECT_FALSE(parse_window_options(nlohmann::json::array(), "quelvo-app://localhost"));
}

TEST(OriginOfUri, KeepsSchemeHostAndPort) {
  EXPECT_EQ(origin_of_uri("quelvo-app://localhost/index.html?x#y"), "quelvo-app://localhost");
  EXPECT_EQ(origin_of_uri("http://m.localhost:8787/api"), "http://m.localhost:8787");
  EXPECT_EQ(origin_of_uri("quelvo-app://localhost"), "quelvo-app://localhost");
  // "about:blank" has no "://" and so no host, which gives an empty origin.
  EXPECT_EQ(origin_of_uri("about:blank"), "");
}

TEST(WindowOptions, WrongTypesAreRefusedRatherThanThrown) {
  for (const auto& options : {nlohmann::json{{"label", 5}}, nlohmann::json{{"label", "v"}, {"url", 5}},
                              nlohmann::json{{"label", nullptr}}, nlohmann::json{{"label", "v"}, {"title", 5}}}) {
    EXPECT_NO_THROW({
      auto parsed = parse_window_options(options, "quelvo-app://localhost");
      if (parsed) {
        // Only the last of the four inputs has a usable label and no bad url.
        EXPECT_EQ(parsed.value().title, "");  // a non-text title is ignored
      }
    }) << options.dump();
  }
  EXPECT_FALSE(parse_window_options({{"label", 5}}, "quelvo-app://localhost"));
  EXPECT_FALSE(parse_window_options({{"label", "v"}, {"url", 5}}, "quelvo-app://localhost"));
  EXPECT_EQ(string_field({{"a", "x"}}, "a"), "x");
  // The member exists but holds a number, so the fallback is returned, just as for a value that is
  // no object.
  EXPECT_EQ(string_field({{"a", 1}}, "a", "d"), "d");
  EXPECT_EQ(string_field(nlohmann::json::array(), "a", "d"), "d");
}
