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

// Shared by the plugin's operations. Because open is keyed by canonical path, handles to the same
// file share one KeyValueFile; with separate copies, a save through one would overwrite changes
// made through the other.
struct StoreContext {
  PluginServices services;
  std::string identifier;  // the application's; names its data directory
  std::map<std::string, std::shared_ptr<store::KeyValueFile>> open;  // by canonical file path
};

// Looks the handle up by id together with the calling webview's label and the store kind; when
// nothing matches, the caller gets an unknown-resource error.
Result<std::shared_ptr<store::KeyValueFile>> store_of(StoreContext& context, const ipc::Request& request) {
  auto id = QUELVO_TRY(ipc::arg<std::uint32_t>(request, "rid"));
  auto file = context.services.resources->get<store::KeyValueFile>(id, request.webview_label, kStoreKind);
  if (!file) return Error{unknown_resource_message(id)};
  return file;
}

// store_file turns the page's name into a canonical path below the data directory, or an error, so
// load and get-store look up the same key for the same file.
Result<std::filesystem::path> file_for(const StoreContext& context, const ipc::Request& request) {
  auto name = QUELVO_TRY(ipc::arg<std::string>(request, "path"));
  return store::store_file(fs::app_dirs_from_environment(context.identifier).data, name);
}

Result<Json> store_load(StoreContext& context, const ipc::Request& request) {
  auto file = QUELVO_TRY(file_for(context, request));
  // Creates an empty slot when the path is new. A file that is already open is not read again; the
  // call only adds another handle to it.
  auto& shared = context.open[file.string()];
  if (!shared) {
    auto loaded = std::make_shared<store::KeyValueFile>(file);
    if (auto status = loaded->load(); !status) {
      // Without this the empty slot would stay, and get-store would find the path and hand out a
      // null store. The erase also ends the life of shared, which is not used afterwards.
      context.open.erase(file.string());
      return Error{status.error()};
    }
    shared = loaded;
  }
  return Json(context.services.resources->add(request.webview_label, std::string(kStoreKind), shared));
}

Result<Json> store_get_store(StoreContext& context, const ipc::Request& request) {
  auto file = QUELVO_TRY(file_for(context, request));
  auto found = context.open.find(file.string());
  // A store that has not been loaded is answered with null, not an error, and the disk is not
  // read.
  if (found == context.open.end()) return Json(nullptr);
  return Json(context.services.resources->add(request.webview_label, std::string(kStoreKind), found->second));
}

// Runs `change` on the store's entries, then writes the file.
template <typename F>
Result<Json> change(StoreContext& context, const ipc::Request& request, F change_entries) {
  auto file = QUELVO_TRY(store_of(context, request));
  // A full copy of the entries, taken before the change so that a failed save can be undone.
  auto previous = file->entries();
  // The reply is worked out before the save but is returned only if the save succeeds.
  Json reply = change_entries(file->entries());
  if (auto saved = file->save(); !saved) {
    file->entries() = std::move(previous);  // memory and disk stay the same
    return Error{saved.error()};
  }
  return reply;
}

// Runs read_entries on the entries in memory; the file is not touched.
template <typename F>
Result<Json> read(StoreContext& context, const ipc::Request& request, F read_entries) {
  auto file = QUELVO_TRY(store_of(context, request));
  return read_entries(file->entries());
}

Result<Json> store_set(StoreContext& context, const ipc::Request& request) {
  auto key = QUELVO_TRY(ipc::arg<std::string>(request, "key"));
  // Only a missing value is refused. An explicit null is a valid value and is stored.
  if (!request.args.contains("value"))
    return Error{ipc::invalid_arguments_message(request.command, "value", "missing required key value")};
  Json value = request.args.at("value");
  return change(context, request, [&](Json& entries) {
    // An existing key keeps its position in the ordered object, while a new one goes to the end.
    entries[key] = value;
    return Json(nullptr);
  });
}

Result<Json> store_delete(StoreContext& context, const ipc::Request& request) {
  auto key = QUELVO_TRY(ipc::arg<std::string>(request, "key"));
  // Replies true if the key existed. The file is written again even when nothing was removed.
  return change(context, request, [&](Json& entries) { return Json(entries.erase(key) > 0); });
}

Result<Json> store_clear(StoreContext& context, const ipc::Request& request) {
  return change(context, request, [](Json& entries) {
    entries = Json::object();
    return Json(nullptr);
  });
}

Result<Json> store_get(StoreContext& context, const ipc::Request& request) {
  auto key = QUELVO_TRY(ipc::arg<std::string>(request, "key"));
  return read(context, request, [&](const Json& entries) {
    auto found = entries.find(key);
    // The second element tells a stored null from a missing key: {"a": null} gives [null, true]
    // for "a" and [null, false] for "b".
    return found == entries.end() ? Json::array({nullptr, false}) : Json::array({*found, true});
  });
}

Result<Json> store_has(StoreContext& context, const ipc::Request& request) {
  auto key = QUELVO_TRY(ipc::arg<std::string>(request, "key"));
  return read(context, request, [&](const Json& entries) { return Json(entries.contains(key)); });
}

Result<Json> store_keys(StoreContext& context, const ipc::Request& request) {
  return read(context, request, [](const Json& entries) {
    Json keys = Json::array();
    // Keys come in the object's stored order, the same order store_values uses, so equal positions
    // belong together.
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
  auto file = QUELVO_TRY(store_of(context, request));
  // Replaces the shared entries, so other handles to this file see the result too. A missing file
  // empties the store; a file that cannot be read or parsed leaves the entries as they were.
  QUELVO_TRY(file->load());
  return Json(nullptr);
}

Result<Json> store_save(StoreContext& context, const ipc::Request& request) {
  auto file = QUELVO_TRY(store_of(context, request));
  // Changes are already on disk by now, but this writes the entries again, for instance after the
  // file was deleted from outside.
  QUELVO_TRY(file->save());
  return Json(nullptr);
}

using StoreOperation = Result<Json> (*)(StoreContext&, const ipc::Request&);

}  // namespace

framework::PluginPtr make_store_plugin(PluginServices services) {
  auto context = std::make_shared<StoreContext>();
  context->services = std::move(services);
  return make_function_plugin("store", [context](framework::AppHandle& app, const nlohmann::json&,
                                                 framework::OperationRegistrar& ops) {
    // Has to be set before an operation runs, since file_for builds the data directory from it.
    context->identifier = app.identity().identifier;
    const std::pair<const char*, StoreOperation> operations[] = {
        {"load", store_load},     {"get-store", store_get_store}, {"set", store_set},       {"get", store_get},
        {"has", store_has},       {"delete", store_delete},       {"clear", store_clear},
        {"reset", store_clear},  // no defaults are configured, so a reset empties the store
        {"keys", store_keys},     {"values", store_values},       {"entries", store_entries},
        {"length", store_length}, {"reload", store_reload},       {"save", store_save},
    };
    add_operations(ops, context, operations);
  });
}

}  // namespace quelvo::plugins
