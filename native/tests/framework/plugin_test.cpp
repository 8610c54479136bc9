/*
 * Checks that plugin:group|operation splits into its two parts, which key() joins with a colon,
 * and that text lacking the prefix, the bar or either part gives no result.
 */
#include <gtest/gtest.h>

#include "framework/plugin.hpp"

TEST(PluginCommand, SplitsGroupAndOperation) {
  using quelvo::framework::parse_plugin_command;
  auto shell = parse_plugin_command("plugin:shell|open");
  ASSERT_TRUE(shell);
  EXPECT_EQ(shell->key(), "shell:open");
  auto webview = parse_plugin_command("plugin:webview|create-webview-window");
  ASSERT_TRUE(webview);
  EXPECT_EQ(webview->group, "webview");
  for (const char* other : {"kv_get", "plugin:", "plugin:shell", "plugin:|open", "plugin:shell|", "shell|open"})
    EXPECT_FALSE(parse_plugin_command(other)) << other;
}
