#include "commands/command_dispatcher.hpp"

#include <array>
#include <utility>

#include "commands/api_fetch.hpp"
#include "commands/arguments.hpp"
#include "commands/convert_to_pdf.hpp"
#include "commands/platform_info.hpp"
#include "commands/secret_store.hpp"
#include "commands/serial_worker.hpp"
#include "commands/task_pool.hpp"
#include "config/app_config.hpp"
#ifdef QUELVO_TEST_HOOKS
#include "commands/test_hooks.hpp"
#endif

namespace quelvo::commands {

namespace {

struct DispatcherState {
  explicit DispatcherState(DispatcherSetup s) : setup(std::move(s)) {}
  DispatcherSetup setup;
  // Declared last so the threads stop before the state they use goes away.
  SerialWorker simple;
  TaskPool tasks{kTaskThreads};

  // Long-running commands run side by side; a conversion holds its thread for its whole run.
  static constexpr std::size_t kTaskThreads = 6;
};

void answer(ipc::Responder& responder, const Result<nlohmann::ordered_json>& result) {
  if (result) responder.resolve(result.value());
  else responder.reject(result.error());
}

Result<nlohmann::ordered_json> run_kv_get(DispatcherState& state, const nlohmann::json& args) {
  auto key = take_string(args, "kv_get", "key");
  if (!key) return Error{key.error()};
  auto stored = state.setup.secrets.get(key.value());
  if (!stored) return Error{stored.error()};
  if (!stored.value()) return nlohmann::ordered_json(nullptr);
  return nlohmann::ordered_json(*stored.value());
}

Result<nlohmann::ordered_json> run_kv_set(DispatcherState& state, const nlohmann::json& args) {
  auto key = take_string(args, "kv_set", "key");
  if (!key) return Error{key.error()};
  auto value = take_string(args, "kv_set", "value");
  if (!value) return Error{value.error()};
  auto stored = state.setup.secrets.set(key.value(), value.value());
  if (!stored) return Error{stored.error()};
  return nlohmann::ordered_json(nullptr);
}

Result<nlohmann::ordered_json> run_kv_delete(DispatcherState& state, const nlohmann::json& args) {
  auto key = take_string(args, "kv_delete", "key");
  if (!key) return Error{key.error()};
  auto removed = state.setup.secrets.remove(key.value());
  if (!removed) return Error{removed.error()};
  return nlohmann::ordered_json(nullptr);
}

Result<nlohmann::ordered_json> run_allow_file(DispatcherState& state, const nlohmann::json& args) {
  auto path = take_string(args, "allow_file", "path");
  if (!path) return Error{path.error()};
  if (!state.setup.file_scope) return Error{"the file-system scope is not available"};
  auto added = state.setup.file_scope->allow_file(path.value());
  if (!added) return Error{added.error()};
  return nlohmann::ordered_json(nullptr);
}

Result<nlohmann::ordered_json> run_platform_info(DispatcherState&, const nlohmann::json&) {
  return to_json(build_platform());
}

using SimpleCommand = Result<nlohmann::ordered_json> (*)(DispatcherState&, const nlohmann::json&);

struct NamedCommand {
  std::string_view name;
  SimpleCommand run;
};

constexpr std::array<NamedCommand, 5> kSimpleCommands = {{
    {"kv_get", run_kv_get},
    {"kv_set", run_kv_set},
    {"kv_delete", run_kv_delete},
    {"allow_file", run_allow_file},
    {"platform_info", run_platform_info},
}};

Result<nlohmann::ordered_json> run_api_fetch(DispatcherState&, const nlohmann::json& args, std::stop_token stop) {
  if (!args.is_object() || !args.contains("req"))
    return Error{invalid_arguments_message("api_fetch", "req", "missing required key req")};
  auto req = fetch_request_from_json(args["req"]);
  if (!req) return Error{invalid_arguments_message("api_fetch", "req", req.error())};
  auto resp = api_fetch(req.value(), FetchLimits{}, stop);
  if (!resp) return Error{resp.error()};
  return to_json(resp.value());
}

Result<nlohmann::ordered_json> run_convert_to_pdf(DispatcherState& state, const nlohmann::json& args,
                                                  std::stop_token stop) {
  auto path = take_string(args, "convert_to_pdf", "path");
  if (!path) return Error{path.error()};
  ConvertSettings settings;
  settings.cache_dir = state.setup.cache_dir();
  auto pdf = convert_to_pdf(path.value(), settings, stop);
  if (!pdf) return Error{pdf.error()};
  return nlohmann::ordered_json(pdf.value());
}

using TaskRun = Result<nlohmann::ordered_json> (*)(DispatcherState&, const nlohmann::json&, std::stop_token);

struct TaskCommand {
  std::string_view name;
  TaskRun run;
};

constexpr std::array<TaskCommand, 2> kTaskCommands = {{
    {"api_fetch", run_api_fetch},
    {"convert_to_pdf", run_convert_to_pdf},
}};

void dispatch(const std::shared_ptr<DispatcherState>& state, ipc::Request request,
              ipc::Responder responder) {
  if (request.origin != state->setup.app_origin) {
    responder.reject(framework::not_allowed_text(request.command));
    return;
  }
  for (const auto& command : kSimpleCommands) {
    if (command.name != request.command) continue;
    auto shared = std::make_shared<ipc::Responder>(std::move(responder));
    state->simple.post([raw = state.get(), run = command.run, args = std::move(request.args), shared] {
      answer(*shared, run(*raw, args));
    });
    return;
  }
  for (const auto& command : kTaskCommands) {
    if (command.name != request.command) continue;
    auto shared = std::make_shared<ipc::Responder>(std::move(responder));
    state->tasks.post([raw = state.get(), run = command.run, args = std::move(request.args), shared](std::stop_token stop) {
      answer(*shared, run(*raw, args, stop));
    });
    return;
  }
#ifdef QUELVO_TEST_HOOKS
  if (request.command == test_hooks::kRunInWindow) {
    test_hooks::run_in_window(state->setup.app.get(), request, std::move(responder));
    return;
  }
#endif
  responder.reject(command_not_found_message(request.command));
}

}  // namespace

SecretBackend desktop_secret_store() {
  const std::string service(config::kIdentifier);
  return SecretBackend{
      [service](std::string_view key) { return secret_store::get(service, key); },
      [service](std::string_view key, std::string_view value) { return secret_store::set(service, key, value); },
      [service](std::string_view key) { return secret_store::remove(service, key); },
  };
}

std::filesystem::path desktop_cache_dir() { return plugins::fs::app_dirs_from_environment(config::kIdentifier).cache; }

framework::CommandHandler make_command_dispatcher(DispatcherSetup setup) {
  auto state = std::make_shared<DispatcherState>(std::move(setup));
  return [state](ipc::Request request, ipc::Responder responder) {
    dispatch(state, std::move(request), std::move(responder));
  };
}

}  // namespace quelvo::commands
