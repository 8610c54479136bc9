#pragma once
// A plugin made of a name and a setup function that registers its operations.
#include <functional>
#include <string>
#include <utility>

#include "framework/plugin.hpp"

namespace quelvo::plugins {

class FunctionPlugin final : public framework::Plugin {
 public:
  using Setup = std::function<void(framework::AppHandle&, const nlohmann::json&, framework::OperationRegistrar&)>;

  FunctionPlugin(std::string name, Setup setup) : name_(std::move(name)), setup_(std::move(setup)) {}
  std::string name() const override { return name_; }
  void setup(framework::AppHandle& app, const nlohmann::json& settings, framework::OperationRegistrar& ops) override {
    setup_(app, settings, ops);
  }

 private:
  std::string name_;
  Setup setup_;
};

inline framework::PluginPtr make_function_plugin(std::string name, FunctionPlugin::Setup setup) {
  return std::make_unique<FunctionPlugin>(std::move(name), std::move(setup));
}

}  // namespace quelvo::plugins
