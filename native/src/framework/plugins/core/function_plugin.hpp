/*
 * Builds a plugin from plain functions, so a group of operations needs no class of its own.
 * make_function_plugin stores the functions in a FunctionPlugin, which calls them when the
 * framework calls setup or forget_webview.
 */
#pragma once
// A plugin made of a name and a setup function that registers its operations.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "framework/plugin.hpp"

namespace quelvo::plugins {

class FunctionPlugin final : public framework::Plugin {
 public:
  using Setup = std::function<void(framework::AppHandle&, const nlohmann::json&, framework::OperationRegistrar&)>;
  using Forget = std::function<void(std::string_view webview_label)>;

  FunctionPlugin(std::string name, Setup setup, Forget forget)
      : name_(std::move(name)), setup_(std::move(setup)), forget_(std::move(forget)) {}
  std::string name() const override { return name_; }
  void setup(framework::AppHandle& app, const nlohmann::json& settings, framework::OperationRegistrar& ops) override {
    // Called without a check, so a plugin must be given a real setup function.
    setup_(app, settings, ops);
  }
  void forget_webview(std::string_view label) override {
    // Plugins that keep nothing per page leave this empty, and calling an empty std::function
    // would throw.
    if (forget_) forget_(label);
  }

 private:
  std::string name_;
  Setup setup_;
  Forget forget_;
};

inline framework::PluginPtr make_function_plugin(std::string name, FunctionPlugin::Setup setup,
                                                 FunctionPlugin::Forget forget = nullptr) {
  return std::make_unique<FunctionPlugin>(std::move(name), std::move(setup), std::move(forget));
}

}  // namespace quelvo::plugins
