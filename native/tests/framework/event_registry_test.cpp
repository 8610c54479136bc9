/*
 * Exercises the listener registry on its own: pages listen to events, lookups go by event name
 * with an optional target page, and listeners leave by id or together with their page. The first
 * test works on a single registry throughout, so each expectation builds on the steps before it.
 * The second checks which event names are accepted.
 */
#include <gtest/gtest.h>

#include "framework/app/event_registry.hpp"

using namespace quelvo::framework;

TEST(EventRegistry, DeliversToListenersOfTheEventAndTarget) {
  EventRegistry registry;
  const auto a = registry.listen("main", "deep-link-args", 1);
  registry.listen("main", "other", 2);
  // Same event and same handler number as the first, but from another page: the event id has to
  // tell the two apart.
  const auto c = registry.listen("viewer-1", "deep-link-args", 1);
  EXPECT_NE(a, c);

  // With no target, listeners on every page are returned, in the order they were added.
  auto all = registry.listeners_of("deep-link-args", std::nullopt);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].webview_label, "main");
  EXPECT_EQ(all[1].webview_label, "viewer-1");
  auto only_viewer = registry.listeners_of("deep-link-args", std::string_view("viewer-1"));
  ASSERT_EQ(only_viewer.size(), 1u);
  EXPECT_EQ(only_viewer[0].event_id, c);

  registry.unlisten("viewer-1", a);  // another page's id: nothing happens
  EXPECT_EQ(registry.listeners_of("deep-link-args", std::nullopt).size(), 2u);
  registry.unlisten("main", a);
  EXPECT_EQ(registry.listeners_of("deep-link-args", std::nullopt).size(), 1u);

  registry.forget_webview("viewer-1");  // reload or close
  EXPECT_TRUE(registry.listeners_of("deep-link-args", std::nullopt).empty());
  EXPECT_EQ(registry.listeners_of("other", std::nullopt).size(), 1u);
}

TEST(EventNames, AcceptTheFrameworkCharacterSet) {
  EXPECT_TRUE(is_valid_event_name("deep-link://new-url"));
  EXPECT_TRUE(is_valid_event_name("deep-link-args"));
  EXPECT_FALSE(is_valid_event_name(""));
  EXPECT_FALSE(is_valid_event_name("a b"));
  EXPECT_FALSE(is_valid_event_name("x\");alert(1)//"));
}
