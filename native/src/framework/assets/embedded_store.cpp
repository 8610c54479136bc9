/*
 * Builds the store from the compiled-in table, the build profile's policy and the configured app
 * origin.
 */
#include "config/app_config.hpp"
#include "framework/assets/asset_store.hpp"

namespace quelvo::assets {

AssetStore AssetStore::embedded() {
  return AssetStore(embedded_asset_table(), config::content_security_policy(config::build_profile()),
                    std::string(config::kAppOrigin));
}

}  // namespace quelvo::assets
