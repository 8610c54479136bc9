#include "framework/app/app.hpp"

#include <utility>

namespace quelvo::framework {

AppBuilder& AppBuilder::plugin(PluginPtr plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

AppBuilder& AppBuilder::commands(CommandHandler handler) {
  commands_ = std::move(handler);
  return *this;
}

Status AppBuilder::run(Context, std::vector<std::string>) { return Error{"not implemented yet"}; }

}  // namespace quelvo::framework
