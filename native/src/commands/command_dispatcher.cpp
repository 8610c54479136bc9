#include "commands/command_dispatcher.hpp"

#include <array>
#include <utility>

#include "commands/api_fetch.hpp"
#include "commands/convert_to_pdf.hpp"
#include "commands/office_converter.hpp"
#include "commands/secret_store.hpp"
#include "commands/serial_worker.hpp"
#include "commands/task_pool.hpp"
#include "commands/test_hooks.hpp"
#include "config/app_config.hpp"
#include "framework/ipc_args.hpp"
#include "framework/main_loop.hpp"
#include "framework/plugins/os/platform_info.hpp"

namespace quelvo::commands {

namespace {

using Json = nlohmann::ordered_json;

struct DispatcherState {
  explicit DispatcherState(DispatcherSetup s)
      : setup(std::move(s)), office(std::make_shared<OfficeConverter>(ConvertSettings{})) {}
  DispatcherSetup setup;
  // Lives on the main thread; outlasts the threads below, which reach it only through a weak_ptr.
  std::shared_ptr<OfficeConverter> office;
  // Declared last so the threads stop before the state they use goes away.
  SerialWorker simple;
  TaskPool tasks{kTaskThreads};

  // Long-running commands run side by side; a conversion holds a thread only while it reads its
  // input, and the office suite's part is watched from the main loop.
  static constexpr std::size_t kTaskThreads = 6;
};

// Every command: its state, the request, and a stop request (set when the application ends;
// only the long-running commands watch it).
Result<Json> run_kv_get(DispatcherState& state, const ipc::Request& request, std::stop_token) {
  const auto key = QUELVO_TRY(ipc::arg<std::string>(request, "key"));
  const auto stored = QUELVO_TRY(state.setup.secrets.get(key));
  return stored ? Json(*stored) : Json(nullptr);
}

Result<Json> run_kv_set(DispatcherState& state, const ipc::Request& request, std::stop_token) {
  const auto key = QUELVO_TRY(ipc::arg<std::string>(request, "key"));
  const auto value = QUELVO_TRY(ipc::arg<std::string>(request, "value"));
  QUELVO_TRY(state.setup.secrets.set(key, value));
  return Json(nullptr);
}

Result<Json> run_kv_delete(DispatcherState& state, const ipc::Request& request, std::stop_token) {
  const auto key = QUELVO_TRY(ipc::arg<std::string>(request, "key"));
  QUELVO_TRY(state.setup.secrets.remove(key));
  return Json(nullptr);
}

Result<Json> run_allow_file(DispatcherState& state, const ipc::Request& request, std::stop_token) {
  const auto path = QUELVO_TRY(ipc::arg<std::string>(request, "path"));
  if (!state.setup.file_scope) return Error{"the file-system scope is not available"};
  QUELVO_TRY(state.setup.file_scope->allow_file(path));
  return Json(nullptr);
}

Result<Json> run_platform_info(DispatcherState&, const ipc::Request&, std::stop_token) {
  return plugins::os::to_json(plugins::os::build_platform());
}

Result<Json> run_api_fetch(DispatcherState&, const ipc::Request& request, std::stop_token stop) {
  // `req` comes in two shapes (an object, or an array of four), so fetch_request_from_json reads it.
  const auto req = request.args.find("req");
  if (req == request.args.end())
    return Error{ipc::invalid_arguments_message(request.command, "req", "missing required key req")};
  auto parsed = fetch_request_from_json(*req);
  if (!parsed) return Error{ipc::invalid_arguments_message(request.command, "req", parsed.error())};
  return to_json(QUELVO_TRY(api_fetch(parsed.value(), FetchLimits{}, stop)));
}

// The input is checked and hashed on the task pool; a cache miss goes on to the office suite on
// the main loop, and the reply leaves when that job ends.
void start_convert_to_pdf(DispatcherState& state, ipc::Request request, ipc::Responder responder) {
  auto path = ipc::arg<std::string>(request, "path");
  if (!path) return responder.reject(path.error());
  auto shared = std::make_shared<ipc::Responder>(std::move(responder));
  state.tasks.post([path = std::move(path.value()), cache_dir = state.setup.cache_dir(),
                    office = std::weak_ptr<OfficeConverter>(state.office), shared](std::stop_token stop) {
    auto prepared = prepare_conversion(path, cache_dir, stop);
    if (!prepared) return shared->reject(prepared.error());
    if (prepared.value().cached) return shared->resolve(path_text(prepared.value().target));
    framework::run_on_main([job = std::move(prepared.value()), office, shared]() mutable {
      auto converter = office.lock();
      if (!converter) return shared->reject("conversion was cancelled");
      converter->convert(std::move(job), [shared](Result<std::string> pdf) {
        if (pdf) return shared->resolve(Json(pdf.value()));
        shared->reject(pdf.error());
      });
    });
  });
}

// Simple commands run one at a time in arrival order; long-running ones side by side on the
// task pool, so a slow fetch never holds up a secret-store read.
// A command that answers by itself later (Worker::Own) gets the responder and starts its work.
enum class Worker { Simple, Task, Own };

struct NamedCommand {
  std::string_view name;
  Result<Json> (*run)(DispatcherState&, const ipc::Request&, std::stop_token);
  Worker worker;
  void (*start)(DispatcherState&, ipc::Request, ipc::Responder) = nullptr;
};

constexpr std::array<NamedCommand, 7> kCommands = {{
    {"kv_get", run_kv_get, Worker::Simple},
    {"kv_set", run_kv_set, Worker::Simple},
    {"kv_delete", run_kv_delete, Worker::Simple},
    {"allow_file", run_allow_file, Worker::Simple},
    {"platform_info", run_platform_info, Worker::Simple},
    {"api_fetch", run_api_fetch, Worker::Task},
    {"convert_to_pdf", nullptr, Worker::Own, start_convert_to_pdf},
}};

void dispatch(const std::shared_ptr<DispatcherState>& state, ipc::Request request, ipc::Responder responder) {
  if (request.origin != state->setup.app_origin) return responder.reject(framework::not_allowed_text(request.command));
  for (const auto& command : kCommands) {
    if (command.name != request.command) continue;
    if (command.worker == Worker::Own) return command.start(*state, std::move(request), std::move(responder));
    auto shared = std::make_shared<ipc::Responder>(std::move(responder));
    auto job = [raw = state.get(), run = command.run, request = std::move(request), shared](std::stop_token stop) {
      ipc::answer(*shared, run(*raw, request, stop));
    };
    if (command.worker == Worker::Simple)
      state->simple.post([job = std::move(job)] { job(std::stop_token{}); });
    else
      state->tasks.post(std::move(job));
    return;
  }
  if (test_hooks::handles(request.command))
    return test_hooks::run(state->setup.app.get(), request, std::move(responder));
  responder.reject(ipc::command_not_found_message(request.command));
}

}  // namespace

SecretBackend desktop_secret_store() {
  const std::string service = config::secret_service_name(config::build_profile());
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
