#pragma once
// The application's own native commands, by exact name:
//   kv_get {key}, kv_set {key, value}, kv_delete {key}   text values in the desktop secret store
//   allow_file {path}                                     one file into the file-system scope
//   platform_info {}                                      the build target
//   api_fetch {req}, convert_to_pdf {path}                long-running; reply as they finish
//
// The five simple commands run one at a time on a serial worker, in arrival order, so a
// blocking secret-store call never stalls the UI thread and replies leave in request order.
// api_fetch requests all wait side by side on one fetch engine (no thread each); a conversion
// reads its input on a thread of its own and its office run is watched from the main loop. Any
// number of either can be in flight, and when the application ends, every one still running is
// stopped within about a second.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/plugin.hpp"
#include "framework/plugins/core/services.hpp"
#include "framework/plugins/fs/scope.hpp"
#include "framework/result.hpp"

namespace quelvo::commands {

// Where kv_get/kv_set/kv_delete keep their values; swapped out in tests.
struct SecretBackend {
  std::function<Result<std::optional<std::string>>(std::string_view key)> get;
  std::function<Status(std::string_view key, std::string_view value)> set;
  std::function<Status(std::string_view key)> remove;
};

// The desktop's Secret Service under the application identifier.
SecretBackend desktop_secret_store();

// The application's per-user cache directory, from the environment at the time of the call.
std::filesystem::path desktop_cache_dir();

struct DispatcherSetup {
  std::shared_ptr<plugins::fs::RuntimeScope> file_scope;  // shared with the file-system plugin
  SecretBackend secrets = desktop_secret_store();
  std::string app_origin;  // requests from any other origin are refused
  std::shared_ptr<plugins::AppSlot> app;  // used only by the test build's hooks
  // The application cache directory, read when a conversion needs it (converted PDFs go in its
  // "convert" folder).
  std::function<std::filesystem::path()> cache_dir = desktop_cache_dir;
};

// The handler the framework calls for every command that is not a plugin operation.
framework::CommandHandler make_command_dispatcher(DispatcherSetup setup);

}  // namespace quelvo::commands
