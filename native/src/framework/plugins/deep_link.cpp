/*
 * Finds a deep link in the program's arguments and keeps the latest one for the page to query.
 * Setup must run first, since it stores the application and the schemes that later argument lists
 * are checked against. A link in the starting arguments is only stored, while one from a later
 * start is stored and also emitted as an event.
 */
#include "framework/plugins/deep_link.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "framework/plugins/factories.hpp"

namespace quelvo::plugins {

std::vector<std::string> deep_link_schemes(const nlohmann::json& settings) {
  std::vector<std::string> schemes;
  if (!settings.is_object()) return schemes;
  const auto desktop = settings.find("desktop");
  if (desktop == settings.end() || !desktop->is_object()) return schemes;
  const auto list = desktop->find("schemes");
  if (list == desktop->end() || !list->is_array()) return schemes;
  for (const auto& scheme : *list)
    if (scheme.is_string() && !scheme.get<std::string>().empty()) schemes.push_back(scheme.get<std::string>());
  return schemes;
}

namespace {

bool has_scheme(std::string_view url, std::string_view scheme) {
  // The size test keeps the index in range and demands something after the colon: for the scheme
  // "app", "app:" is refused and "app:x" passes.
  if (url.size() <= scheme.size() + 1 || url[scheme.size()] != ':') return false;
  // Schemes compare without regard to case. The casts matter because std::tolower is undefined for
  // negative char values.
  return std::equal(scheme.begin(), scheme.end(), url.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

class DeepLink final : public framework::Plugin {
 public:
  std::string name() const override { return "deep-link"; }

  void setup(framework::AppHandle& app, const nlohmann::json& settings, framework::OperationRegistrar& ops) override {
    app_ = &app;
    schemes_ = deep_link_schemes(settings);
    if (auto url = deep_link_from_args(app.argv(), schemes_)) current_ = std::vector<std::string>{*url};
    ops.add("get-current", [this](const ipc::Request&, ipc::Responder responder) {
      // Null tells the page that no link has arrived so far.
      responder.resolve(current_ ? nlohmann::json(*current_) : nlohmann::json());
    });
  }

  // A later start's arguments: a single link becomes the current one and is announced.
  void handle_args(const std::vector<std::string>& argv) {
    if (!app_) return;
    auto url = deep_link_from_args(argv, schemes_);
    if (!url) return;
    // Stored before the event goes out, so a listener that asks for get-current already sees the
    // new link.
    current_ = std::vector<std::string>{*url};
    app_->emit(kNewUrlEvent, nlohmann::json::array({*url}));
  }

 private:
  framework::AppHandle* app_ = nullptr;
  std::vector<std::string> schemes_;
  std::optional<std::vector<std::string>> current_;
};

}  // namespace

std::optional<std::string> deep_link_from_args(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& schemes) {
  if (argv.size() != 2) return std::nullopt;
  const auto& arg = argv[1];
  for (const auto& scheme : schemes)
    if (has_scheme(arg, scheme)) return arg;
  return std::nullopt;
}

DeepLinkPlugin make_deep_link_plugin() {
  auto plugin = std::make_unique<DeepLink>();
  // Taken before the move below empties `plugin`. The callback does not own the object, so it must
  // not be called after the plugin is destroyed.
  auto* raw = plugin.get();
  return DeepLinkPlugin{std::move(plugin), [raw](const std::vector<std::string>& argv) { raw->handle_args(argv); }};
}

}  // namespace quelvo::plugins
