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

// What the commands share. The setup is read-only once the dispatcher exists and is held by
// every job that uses it, so a blocking job that outlives the dispatcher (see TaskPool) still
// has it.
struct DispatcherState {
  explicit DispatcherState(DispatcherSetup s)
      : setup(std::make_shared<const DispatcherSetup>(std::move(s))),
        office(std::make_shared<OfficeConverter>(ConvertSettings{})) {}
  std::shared_ptr<const DispatcherSetup> setup;
  // Lives on the main thread; outlasts the threads below, which reach it only through a weak_ptr.
  std::shared_ptr<OfficeConverter> office;
  // Declared last so they stop before the state they use goes away.
  SerialWorker simple;
  TaskPool blocking;
  FetchEngine fetches;
};

// Simple and blocking commands: the setup, the request, and a stop request (set when the
// application ends; only blocking commands watch it). They return their answer.
Result<Json> run_kv_get(const DispatcherSetup& setup, const ipc::Request& request, std::stop_token) {
  const auto key = QUELVO_TRY(ipc::arg<std::string>(request, "key"));
  const auto stored = QUELVO_TRY(setup.secrets.get(key));
  return stored ? Json(*stored) : Json(nullptr);
}

Result<Json> run_kv_set(const DispatcherSetup& setup, const ipc::Request& request, std::stop_token) {
  const auto key = QUELVO_TRY(ipc::arg<std::string>(request, "key"));
  const auto value = QUELVO_TRY(ipc::arg<std::string>(request, "value"));
  QUELVO_TRY(setup.secrets.set(key, value));
  return Json(nullptr);
}

Result<Json> run_kv_delete(const DispatcherSetup& setup, const ipc::Request& request, std::stop_token) {
  const auto key = QUELVO_TRY(ipc::arg<std::string>(request, "key"));
  QUELVO_TRY(setup.secrets.remove(key));
  return Json(nullptr);
}

Result<Json> run_allow_file(const DispatcherSetup& setup, const ipc::Request& request, std::stop_token) {
  const auto path = QUELVO_TRY(ipc::arg<std::string>(request, "path"));
  if (!setup.file_scope) return Error{"the file-system scope is not available"};
  QUELVO_TRY(setup.file_scope->allow_file(path));
  return Json(nullptr);
}

Result<Json> run_platform_info(const DispatcherSetup&, const ipc::Request&, std::stop_token) {
  return plugins::os::to_json(plugins::os::build_platform());
}

// Asynchronous commands start on the UI thread, must not block it, and answer later themselves.
void start_api_fetch(DispatcherState& state, const ipc::Request& request, ipc::Responder responder) {
  // `req` comes in two shapes (an object, or an array of four), so fetch_request_from_json reads it.
  const auto req = request.args.find("req");
  if (req == request.args.end())
    return responder.reject(ipc::invalid_arguments_message(request.command, "req", "missing required key req"));
  auto parsed = fetch_request_from_json(*req);
  if (!parsed) return responder.reject(ipc::invalid_arguments_message(request.command, "req", parsed.error()));
  auto shared = std::make_shared<ipc::Responder>(std::move(responder));
  state.fetches.start(std::move(parsed.value()), [shared](Result<FetchResp> reply) {
    if (!reply) return shared->reject(reply.error());
    // Decoding and the reply text cost time in proportion to the body: not on the fetch thread,
    // where they would hold up every other request.
    framework::run_in_background([shared, raw = std::move(reply.value())]() mutable {
      auto resp = decoded_reply(std::move(raw));
      nlohmann::ordered_json head = nlohmann::ordered_json::object();
      head["status"] = resp.status;
      shared->resolve_with_text(std::move(head), "body", std::move(resp.body));
    });
  });
}

// The input is checked and hashed on a thread of its own; a cache miss goes on to the office
// suite on the main loop, and the reply leaves when that job ends.
void start_convert_to_pdf(DispatcherState& state, const ipc::Request& request, ipc::Responder responder) {
  auto path = ipc::arg<std::string>(request, "path");
  if (!path) return responder.reject(path.error());
  auto shared = std::make_shared<ipc::Responder>(std::move(responder));
  state.blocking.post([path = std::move(path.value()), cache_dir = state.setup->cache_dir(),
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

// Simple commands run one at a time in arrival order; blocking ones each on a thread of their
// own; asynchronous ones wait for their outcome without holding any thread.
using RunCommand = Result<Json> (*)(const DispatcherSetup&, const ipc::Request&, std::stop_token);
using StartCommand = void (*)(DispatcherState&, const ipc::Request&, ipc::Responder);

struct NamedCommand {
  std::string_view name;
  enum class Kind { Simple, Blocking, Async } kind;
  RunCommand run = nullptr;
  StartCommand start = nullptr;
};

using Kind = NamedCommand::Kind;
constexpr std::array<NamedCommand, 7> kCommands = {{
    {"kv_get", Kind::Simple, run_kv_get},
    {"kv_set", Kind::Simple, run_kv_set},
    {"kv_delete", Kind::Simple, run_kv_delete},
    {"allow_file", Kind::Simple, run_allow_file},
    {"platform_info", Kind::Simple, run_platform_info},
    {"api_fetch", Kind::Async, nullptr, start_api_fetch},
    {"convert_to_pdf", Kind::Async, nullptr, start_convert_to_pdf},
}};

void dispatch(const std::shared_ptr<DispatcherState>& state, ipc::Request request, ipc::Responder responder) {
  if (request.origin != state->setup->app_origin)
    return responder.reject(framework::not_allowed_text(request.command));
  for (const auto& command : kCommands) {
    if (command.name != request.command) continue;
    if (command.kind == Kind::Async) return command.start(*state, request, std::move(responder));
    auto shared = std::make_shared<ipc::Responder>(std::move(responder));
    auto job = [setup = state->setup, run = command.run, request = std::move(request), shared](std::stop_token stop) {
      ipc::answer(*shared, run(*setup, request, stop));
    };
    if (command.kind == Kind::Simple)
      state->simple.post([job = std::move(job)] { job(std::stop_token{}); });
    else
      state->blocking.post(std::move(job));
    return;
  }
  if (test_hooks::handles(request.command))
    return test_hooks::run(state->setup->app.get(), request, std::move(responder));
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
