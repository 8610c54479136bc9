#pragma once
// The web build compiled into this executable, served with the configured security policy on
// the configured app origin.
#include "framework/assets/asset_store.hpp"

namespace quelvo_desktop_lib {

quelvo::assets::AssetStore embedded_asset_store();

}  // namespace quelvo_desktop_lib
