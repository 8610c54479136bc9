/*
 * PluginHarness passes itself to the plugin's setup as the registrar, so setup fills operations_
 * and the tests then reach each operation by its bare name. FakeApp supplies what setup asks of
 * the application: a fixed identity, argv and authority, but no real windows. call waits for one
 * reply and turns a missing operation or reply into a failed Reply, while start leaves the waiting
 * to its caller.
 */
#pragma once
// Runs a plugin's setup against a stand-in application and invokes its operations by name.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands_test_support.hpp"
#include "framework/authority/grant.hpp"
#include "framework/plugin.hpp"

namespace quelvo::testing {

// window and webview return null even for "main", the one label that window_labels reports.
// Emitted events and exit requests are dropped, so a test cannot observe them here.
class FakeApp : public framework::AppHandle {
 public:
  GtkWindow* window(std::string_view) const override { return nullptr; }
  WebKitWebView* webview(std::string_view) const override { return nullptr; }
  std::vector<std::string> window_labels() const override { return {"main"}; }
  void emit(std::string, nlohmann::json) override {}
  void emit_to(std::string, std::string, nlohmann::json) override {}
  const framework::AppIdentity& identity() const override { return identity_; }
  const authority::Authority& authority() const override { return authority_; }
  const std::vector<std::string>& argv() const override { return argv_; }
  void open_in_browser(std::string_view, const std::string&, std::function<void(Status)> done) override {
    // done runs before open_in_browser returns, so the caller's callback is entered on its own
    // stack.
    done(Error{"no system browser here"});
  }
  void exit(int) override {}

 private:
  std::vector<std::string> argv_{"quelvo-desktop"};
  // The version here is the current version that updater:check compares a manifest with.
  framework::AppIdentity identity_{"io.quelvo.desktop", "qUELVo Zintu", "2.0.0"};
  authority::Authority authority_{authority::granted_tables(), "quelvo-app://localhost"};
};

class PluginHarness : public framework::OperationRegistrar {
 public:
  explicit PluginHarness(framework::PluginPtr plugin, nlohmann::json settings = nullptr) : plugin_(std::move(plugin)) {
    // Setup runs in the constructor body, when app_ and operations_ already exist, so the plugin
    // may call add at once.
    plugin_->setup(app_, settings, *this);
  }

  // Adding a name a second time replaces the earlier operation.
  void add(std::string operation, framework::Operation op) override { operations_[operation] = std::move(op); }

  // As the application does when the page in `webview` reloads or closes.
  void forget_webview(const std::string& webview) { plugin_->forget_webview(webview); }

  bool has(const std::string& operation) const { return operations_.count(operation) > 0; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    // The map is ordered, so the names come out sorted whatever order setup used.
    for (const auto& [name, op] : operations_) out.push_back(name);
    return out;
  }

  // Invokes "plugin:<group>|<operation>" from `window` and waits for the one reply.
  ipc::Reply call(const std::string& operation, nlohmann::json args = nlohmann::json::object(),
                  const std::string& window = "main") {
    if (!has(operation)) return ipc::Reply{false, "no operation " + operation};
    ReplyLog log;
    start(operation, std::move(args), log.responder(), window);
    auto replies = log.wait_for(1);
    return replies.empty() ? ipc::Reply{false, "no reply"} : replies.front().reply;
  }

  // Invokes the operation and returns at once; the reply goes to `responder` when it is made.
  void start(const std::string& operation, nlohmann::json args, ipc::Responder responder,
             const std::string& window = "main") {
    // For a plugin named "updater" and operation "check" the request is named
    // "plugin:updater|check". Unlike call, an unknown operation makes at() throw
    // std::out_of_range.
    operations_.at(operation)(
        request("plugin:" + plugin_->name() + "|" + operation, std::move(args), "quelvo-app://localhost", window),
        std::move(responder));
  }

 private:
  // Members are destroyed in reverse order: the operations first, then the plugin, and the
  // application last, so it outlives the plugin that was set up with it.
  FakeApp app_;
  framework::PluginPtr plugin_;
  std::map<std::string, framework::Operation> operations_;
};

}  // namespace quelvo::testing
