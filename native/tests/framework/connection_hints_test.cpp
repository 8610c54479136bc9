#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "framework/app/connection_hints.hpp"
#include "framework/gobject_ptr.hpp"

namespace quelvo::framework {
namespace {

TEST(ConnectionHints, OnlyHintsThatConnectAheadOfARequestAreTurnedOff) {
  for (const char* id : {"LinkPreconnect", "LinkDNSPrefetch", "LinkPrefetch", "LinkPreconnectEarlyHints"})
    EXPECT_TRUE(opens_unrequested_connections(id)) << id;
  // Preload fetches what the page itself loads next, under the content security policy.
  for (const char* id : {"LinkPreload", "linkpreconnect", "LinkPreconnectX", ""})
    EXPECT_FALSE(opens_unrequested_connections(id)) << id;
}

// Turning the features off takes a display (WebKit's settings read the desktop's); the native
// suites check the real window. Here: every name the policy lists is one this WebKit knows.
TEST(ConnectionHints, TheInstalledWebKitKnowsEveryListedFeature) {
  const FeatureListPtr features(webkit_settings_get_all_features());
  int listed = 0;
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    if (opens_unrequested_connections(webkit_feature_get_identifier(webkit_feature_list_get(features.get(), i)))) ++listed;
  }
  EXPECT_EQ(listed, 4);
}

}  // namespace
}  // namespace quelvo::framework
