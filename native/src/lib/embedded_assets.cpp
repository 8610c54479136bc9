/*
 * Builds a new asset store on each call and hands it to the caller, with the content security
 * policy picked by build profile.
 */
#include "lib/embedded_assets.hpp"

#include <string>

#include "config/app_config.hpp"

namespace quelvo_desktop_lib {

quelvo::assets::AssetStore embedded_asset_store() {
  namespace config = quelvo::config;
  return quelvo::assets::AssetStore(quelvo::assets::embedded_asset_table(),
                                    config::content_security_policy(config::build_profile()),
                                    std::string(config::kAppOrigin));
}

}  // namespace quelvo_desktop_lib
