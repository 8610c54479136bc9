#pragma once
// Page features that open connections before anything is requested: link hints that warm up a
// host (preconnect, DNS prefetch, prefetch) and the same hints sent early in a server's reply.
// WebKit acts on them outside the content security policy, so a page would reach hosts the
// policy refuses to load from. The windows turn them off; what a page does load stays bound by
// the policy.
#include <string_view>

typedef struct _WebKitSettings WebKitSettings;

namespace quelvo::framework {

// True for the identifier of a WebKit feature that opens connections nobody asked for.
bool opens_unrequested_connections(std::string_view feature_identifier);

// Turns those features off in `settings`; answers how many of them this WebKit has.
int disable_unrequested_connections(WebKitSettings* settings);

}  // namespace quelvo::framework
