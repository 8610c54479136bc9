/*
 * Checks that a stored object can be fetched or closed just with the matching id and webview
 * label, that a fetch must also name the right kind, and that a second close reports false.
 */
#include <gtest/gtest.h>

#include "framework/plugins/core/resource_table.hpp"

namespace quelvo::plugins {
namespace {

TEST(ResourceTable, HandlesBelongToTheirWebview) {
  ResourceTable table;
  const auto id = table.add("main", "image", std::make_shared<int>(7));
  EXPECT_EQ(*table.get<int>(id, "main", "image"), 7);
  EXPECT_EQ(table.get<int>(id, "viewer-1", "image"), nullptr);
  EXPECT_EQ(table.get<int>(id, "main", "store"), nullptr);
  EXPECT_FALSE(table.close(id, "viewer-1"));
  EXPECT_TRUE(table.close(id, "main"));
  EXPECT_FALSE(table.close(id, "main"));
  EXPECT_EQ(table.get<int>(id, "main", "image"), nullptr);
}

}  // namespace
}  // namespace quelvo::plugins
