/*
 * Walks the features this WebKit offers and switches off in the given settings those whose
 * identifier is in a fixed list. Identifiers are compared whole and case-sensitively.
 */
#include "framework/app/connection_hints.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>

#include "framework/gobject_ptr.hpp"

namespace quelvo::framework {

namespace {

constexpr std::array<std::string_view, 4> kUnrequestedConnectionFeatures = {
    "LinkPreconnect",
    "LinkDNSPrefetch",
    "LinkPrefetch",
    "LinkPreconnectEarlyHints",
};

}  // namespace

bool opens_unrequested_connections(std::string_view feature_identifier) {
  return std::find(kUnrequestedConnectionFeatures.begin(), kUnrequestedConnectionFeatures.end(),
                   feature_identifier) != kUnrequestedConnectionFeatures.end();
}

int disable_unrequested_connections(WebKitSettings* settings) {
  const FeatureListPtr features(webkit_settings_get_all_features());
  // Without a list nothing is changed and the answer is 0, the same as when no identifier matches.
  if (!features) return 0;
  int found = 0;
  const gsize count = webkit_feature_list_get_length(features.get());
  for (gsize i = 0; i < count; ++i) {
    // The feature belongs to the list, so features must stay alive for the whole loop.
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    const char* identifier = webkit_feature_get_identifier(feature);
    if (!identifier || !opens_unrequested_connections(identifier)) continue;
    webkit_settings_set_feature_enabled(settings, feature, FALSE);
    ++found;
  }
  return found;
}

}  // namespace quelvo::framework
