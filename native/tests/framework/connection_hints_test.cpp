#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <string>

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

TEST(ConnectionHints, TheInstalledWebKitHasThePreconnectHintAndItEndsUpOff) {
  auto settings = adopt(webkit_settings_new());
  EXPECT_GE(disable_unrequested_connections(settings.get()), 1);
  const FeatureListPtr features(webkit_settings_get_all_features());
  bool preconnect_seen = false;
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    const std::string id = webkit_feature_get_identifier(feature);
    if (id == "LinkPreconnect") preconnect_seen = true;
    if (opens_unrequested_connections(id)) EXPECT_FALSE(webkit_settings_get_feature_enabled(settings.get(), feature)) << id;
  }
  EXPECT_TRUE(preconnect_seen);
}

}  // namespace
}  // namespace quelvo::framework
