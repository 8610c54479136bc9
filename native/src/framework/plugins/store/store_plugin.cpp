// The key-value store plugin: named JSON files below the application's data directory,
// reached through resource handles. Every change is written to disk at once.
#include <map>
#include <memory>

#include "framework/ipc_args.hpp"
#include "framework/plugins/core/function_plugin.hpp"
#include "framework/plugins/core/operation_support.hpp"
#include "framework/plugins/core/services.hpp"
#include "framework/plugins/store/key_value_file.hpp"

namespace quelvo::plugins {

namespace {

constexpr std::string_view kStoreKind = "store";

struct StoreContext {
  PluginServices services;
  std::string identifier;  // the application's; names its data directory
  std::map<std::string, std::shared_ptr<store::KeyValueFile>> open;  // by canonical file path
};

Result<std::shared_ptr<store::KeyValueFile>> store_of(StoreContext& context, const ipc::Request& request) {
  auto id = resource_id_arg(request);
  if (!id) return Error{id.error()};
  auto file = context.services.resources->get<store::KeyValueFile>(id.value(), request.webview_label, kStoreKind);
  if (!file) return Error{unknown_resource_message(id.value())};
  return file;
}

Result<std::filesystem::path> file_for(const StoreContext& context, const ipc::Request& request) {
  auto name = string_arg(request, "path");
  if (!name) return Error{name.error()};
  return store::store_file(fs::app_dirs_from_environment(context.identifier).data, name.value());
}

Result<Json> store_load(StoreContext& context, const ipc::Request& request) {
  auto file = file_for(context, request);
  if (!file) return Error{file.error()};
  auto& shared = context.open[file.value().string()];
  if (!shared) {
    auto loaded = std::make_shared<store::KeyValueFile>(file.value());
    if (auto status = loaded->load(); !status) {
      context.open.erase(file.value().string());
      return Error{status.error()};
    }
    shared = loaded;
  }
  return Json(context.services.resources->add(request.webview_label, std::string(kStoreKind), shared));
}

Result<Json> store_get_store(StoreContext& context, const ipc::Request& request) {
  auto file = file_for(context, request);
  if (!file) return Error{file.error()};
  auto found = context.open.find(file.value().string());
  if (found == context.open.end()) return Json(nullptr);
  return Json(context.services.resources->add(request.webview_label, std::string(kStoreKind), found->second));
}

// Runs `change` on the store's entries, then writes the file.
template <typename F>
Result<Json> change(StoreContext& context, const ipc::Request& request, F change_entries) {
  auto file = store_of(context, request);
  if (!file) return Error{file.error()};
  auto previous = file.value()->entries();
  Json reply = change_entries(file.value()->entries());
  if (auto saved = file.value()->save(); !saved) {
    file.value()->entries() = std::move(previous);  // memory and disk stay the same
    return Error{saved.error()};
  }
  return reply;
}

template <typename F>
Result<Json> read(StoreContext& context, const ipc::Request& request, F read_entries) {
  auto file = store_of(context, request);
  if (!file) return Error{file.error()};
  return read_entries(file.value()->entries());
}

Result<Json> store_set(StoreContext& context, const ipc::Request& request) {
  auto key = string_arg(request, "key");
  if (!key) return Error{key.error()};
  if (!request.args.contains("value"))
    return Error{ipc::invalid_arguments_message(request.command, "value", "missing required key value")};
  Json value = request.args.at("value");
  return change(context, request, [&](Json& entries) {
    entries[key.value()] = value;
    return Json(nullptr);
  });
}

Result<Json> store_delete(StoreContext& context, const ipc::Request& request) {
  auto key = string_arg(request, "key");
  if (!key) return Error{key.error()};
  return change(context, request, [&](Json& entries) { return Json(entries.erase(key.value()) > 0); });
}

Result<Json> store_clear(StoreContext& context, const ipc::Request& request) {
  return change(context, request, [](Json& entries) {
    entries = Json::object();
    return Json(nullptr);
  });
}

Result<Json> store_get(StoreContext& context, const ipc::Request& request) {
  auto key = string_arg(request, "key");
  if (!key) return Error{key.error()};
  return read(context, request, [&](const Json& entries) {
    auto found = entries.find(key.value());
    return found == entries.end() ? Json::array({nullptr, false}) : Json::array({*found, true});
  });
}

Result<Json> store_has(StoreContext& context, const ipc::Request& request) {
  auto key = string_arg(request, "key");
  if (!key) return Error{key.error()};
  return read(context, request, [&](const Json& entries) { return Json(entries.contains(key.value())); });
}

Result<Json> store_keys(StoreContext& context, const ipc::Request& request) {
  return read(context, request, [](const Json& entries) {
    Json keys = Json::array();
    for (const auto& [key, value] : entries.items()) keys.push_back(key);
    return keys;
  });
}

Result<Json> store_values(StoreContext& context, const ipc::Request& request) {
  return read(context, request, [](const Json& entries) {
    Json values = Json::array();
    for (const auto& [key, value] : entries.items()) values.push_back(value);
    return values;
  });
}

Result<Json> store_entries(StoreContext& context, const ipc::Request& request) {
  return read(context, request, [](const Json& entries) {
    Json pairs = Json::array();
    for (const auto& [key, value] : entries.items()) pairs.push_back(Json::array({key, value}));
    return pairs;
  });
}

Result<Json> store_length(StoreContext& context, const ipc::Request& request) {
  return read(context, request, [](const Json& entries) { return Json(entries.size()); });
}

Result<Json> store_reload(StoreContext& context, const ipc::Request& request) {
  auto file = store_of(context, request);
  if (!file) return Error{file.error()};
  if (auto loaded = file.value()->load(); !loaded) return Error{loaded.error()};
  return Json(nullptr);
}

Result<Json> store_save(StoreContext& context, const ipc::Request& request) {
  auto file = store_of(context, request);
  if (!file) return Error{file.error()};
  if (auto saved = file.value()->save(); !saved) return Error{saved.error()};
  return Json(nullptr);
}

using StoreOperation = Result<Json> (*)(StoreContext&, const ipc::Request&);

}  // namespace

framework::PluginPtr make_store_plugin(PluginServices services) {
  auto context = std::make_shared<StoreContext>();
  context->services = std::move(services);
  return make_function_plugin("store", [context](framework::AppHandle& app, const nlohmann::json&,
                                                 framework::OperationRegistrar& ops) {
    context->identifier = app.identity().identifier;
    const std::pair<const char*, StoreOperation> operations[] = {
        {"load", store_load},     {"get-store", store_get_store}, {"set", store_set},       {"get", store_get},
        {"has", store_has},       {"delete", store_delete},       {"clear", store_clear},
        {"reset", store_clear},  // no defaults are configured, so a reset empties the store
        {"keys", store_keys},     {"values", store_values},       {"entries", store_entries},
        {"length", store_length}, {"reload", store_reload},       {"save", store_save},
    };
    for (const auto& [name, run] : operations)
      ops.add(name, [context, run = run](const ipc::Request& request, ipc::Responder responder) {
        answer(responder, run(*context, request));
      });
  });
}

}  // namespace quelvo::plugins
