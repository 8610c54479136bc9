/*
 * Checks how script listeners are registered and found, and how requests for new windows are
 * validated. The registry is one shared state: listen returns an id, listeners_of filters by event
 * and optionally by webview, and unlisten and forget_webview remove what was added, so the
 * registry test depends on the order of its calls. The window and origin tests keep no state and
 * compare single calls. Where those calls can refuse, the result tests false and its value must
 * not be read.
 */
#include <gtest/gtest.h>

#include "framework/app/event_registry.hpp"
#include "framework/app/window_options.hpp"

using namespace quelvo::framework;

TEST(EventRegistry, DeliversToListenersOfTheEventAndTarget) {
  EventRegistry registry;
  // Two pages may pass the same third argument, here 1, so the returned id is what tells their
  // listeners apart.
  const auto a = registry.listen("main", "deep-link-args", 1);
  registry.listen("main", "other", 2);
  const auto c = registry.listen("viewer-1", "deep-link-args", 1);
  EXPECT_NE(a, c);

  // Without a target the lookup covers every webview, and the results come back in the order of
  // registration.
  auto all = registry.listeners_of("deep-link-args", std::nullopt);
  // The size is asserted first because the next lines index into the result.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].webview_label, "main");
  EXPECT_EQ(all[1].webview_label, "viewer-1");
  auto only_viewer = registry.listeners_of("deep-link-args", std::string_view("viewer-1"));
  ASSERT_EQ(only_viewer.size(), 1u);
  // The event_id of a found listener is the same id that listen returned for it.
  EXPECT_EQ(only_viewer[0].event_id, c);

  registry.unlisten("viewer-1", a);  // another page's id: nothing happens
  EXPECT_EQ(registry.listeners_of("deep-link-args", std::nullopt).size(), 2u);
  // An id is removed only together with the label that registered it: the same id did nothing
  // under "viewer-1" above.
  registry.unlisten("main", a);
  EXPECT_EQ(registry.listeners_of("deep-link-args", std::nullopt).size(), 1u);

  registry.forget_webview("viewer-1");  // reload or close
  // Of the two listeners of this event, "main" was removed by its id and "viewer-1" with its
  // webview, which leaves none.
  EXPECT_TRUE(registry.listeners_of("deep-link-args", std::nullopt).empty());
  // The second listener of "main" survives, since neither removal matched it.
  EXPECT_EQ(registry.listeners_of("other", std::nullopt).size(), 1u);
}

TEST(EventNames, AcceptTheFrameworkCharacterSet) {
  EXPECT_TRUE(is_valid_event_name("deep-link://new-url"));
  EXPECT_TRUE(is_valid_event_name("deep-link-args"));
  EXPECT_FALSE(is_valid_event_name(""));
  EXPECT_FALSE(is_valid_event_name("a b"));
  // The quote, the round brackets and the semicolon each fall outside the accepted characters,
  // while "/", ":" and "-" are accepted above.
  EXPECT_FALSE(is_valid_event_name("x\");alert(1)//"));
}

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
      // A refused result stops the test here, before value() is read on the next line.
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
  // Left out of the request, so the default of 0 shows.
  EXPECT_EQ(parsed.value().min_width, 0);

  EXPECT_FALSE(parse_window_options({{"url", "/"}}, "quelvo-app://localhost"));                  // no label
  EXPECT_FALSE(parse_window_options({{"label", "a b"}}, "quelvo-app://localhost"));              // bad label
  EXPECT_FALSE(parse_window_options({{"label", "v"}, {"width", -5}}, "quelvo-app://localhost"));  // bad size
  // Text in a numeric field is an error, whereas a title of the wrong type is merely ignored.
  EXPECT_FALSE(parse_window_options({{"label", "v"}, {"width", "wide"}}, "quelvo-app://localhost"));
  EXPECT_FALSE(parse_window_options(nlohmann::json::array(), "quelvo-app://localhost"));
}

TEST(OriginOfUri, KeepsSchemeHostAndPort) {
  EXPECT_EQ(origin_of_uri("quelvo-app://localhost/index.html?x#y"), "quelvo-app://localhost");
  EXPECT_EQ(origin_of_uri("http://m.localhost:8787/api"), "http://m.localhost:8787");
  EXPECT_EQ(origin_of_uri("quelvo-app://localhost"), "quelvo-app://localhost");
  // No "://" means no host to keep, so the origin is empty.
  EXPECT_EQ(origin_of_uri("about:blank"), "");
}

TEST(WindowOptions, WrongTypesAreRefusedRatherThanThrown) {
  for (const auto& options : {nlohmann::json{{"label", 5}}, nlohmann::json{{"label", "v"}, {"url", 5}},
                              nlohmann::json{{"label", nullptr}}, nlohmann::json{{"label", "v"}, {"title", 5}}}) {
    // The parser must report bad types through its result; a JSON type error escaping from it
    // would fail here, and the dump names the input.
    EXPECT_NO_THROW({
      auto parsed = parse_window_options(options, "quelvo-app://localhost");
      if (parsed) {
        EXPECT_EQ(parsed.value().title, "");  // a non-text title is ignored
      }
    }) << options.dump();
  }
  EXPECT_FALSE(parse_window_options({{"label", 5}}, "quelvo-app://localhost"));
  EXPECT_FALSE(parse_window_options({{"label", "v"}, {"url", 5}}, "quelvo-app://localhost"));
  EXPECT_EQ(string_field({{"a", "x"}}, "a"), "x");
  // The fallback also covers a member of the wrong type, not just a missing one.
  EXPECT_EQ(string_field({{"a", 1}}, "a", "d"), "d");
  EXPECT_EQ(string_field(nlohmann::json::array(), "a", "d"), "d");
}
