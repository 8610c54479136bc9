/*
 * Checks that the renderer default is written only when its environment variable is unset, and
 * puts the user's own value back afterwards.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <optional>
#include <string>

#include "lib/renderer_defaults.hpp"

namespace quelvo_desktop_lib {
namespace {

TEST(RendererDefaults, SetOnlyWhenTheUserHasNotChosen) {
  const char* before = g_getenv(kDmabufRendererVariable);
  // The value is copied because the pointer from g_getenv may become invalid once the variable is
  // changed.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;

  g_unsetenv(kDmabufRendererVariable);
  apply_renderer_defaults();
  EXPECT_STREQ(g_getenv(kDmabufRendererVariable), "1");

  g_setenv(kDmabufRendererVariable, "0", TRUE);
  apply_renderer_defaults();
  EXPECT_STREQ(g_getenv(kDmabufRendererVariable), "0");

  if (saved) g_setenv(kDmabufRendererVariable, saved->c_str(), TRUE);
  else g_unsetenv(kDmabufRendererVariable);
}

}  // namespace
}  // namespace quelvo_desktop_lib
