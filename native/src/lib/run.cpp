#include "lib/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_dispatcher.hpp"
#include "commands/conversion_leftovers.hpp"
#include "commands/convert_to_pdf.hpp"
#include "config/app_config.hpp"
#include "framework/app/app.hpp"
#include "framework/plugins/core/services.hpp"
#include "framework/plugins/factories.hpp"
#include "lib/build_context.hpp"
#include "lib/context_thread.hpp"
#include "lib/embedded_assets.hpp"
#include "lib/renderer_defaults.hpp"
#include "lib/second_instance.hpp"

namespace quelvo_desktop_lib {

namespace fw = quelvo::framework;
namespace plugins = quelvo::plugins;

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(101);
}

// What the last run left behind and only this copy may clear: the copy of a conversion's input
// when the run ended before the conversion did.
void clear_leftovers_of_earlier_runs() {
  quelvo::commands::sweep_input_copies(quelvo::commands::conversion_folder(quelvo::commands::desktop_cache_dir()));
}

// The eight plugins in their fixed order, then the framework's core groups.
// `services` (the file-system run-time scope and the resource handles) is shared by the
// plugins and the command dispatcher, so allow_file widens the scope the fs plugin checks.
void register_plugins(fw::AppBuilder& builder, const plugins::PluginServices& services) {
  auto deep_link = plugins::make_deep_link_plugin();
  builder.plugin(plugins::make_single_instance_plugin(quelvo::config::single_instance_identifier(quelvo::config::build_profile()), on_second_instance,
                                                      deep_link.handle_args, clear_leftovers_of_earlier_runs));
  builder.plugin(plugins::make_shell_plugin())
      .plugin(plugins::make_dialog_plugin())
      .plugin(plugins::make_fs_plugin(services))
      .plugin(plugins::make_os_plugin())
      .plugin(plugins::make_store_plugin(services))
      .plugin(std::move(deep_link.plugin))
      .plugin(plugins::make_updater_plugin());
  for (auto& core : plugins::make_core_plugins(services)) builder.plugin(std::move(core));
}

fw::Context build_context_on_thread(const plugins::PluginServices& services) {
  auto store = embedded_asset_store();
  std::optional<fw::Context> context;
  const auto run = run_on_sized_thread([&] { context = build_context(std::move(store), services.file_scope); },
                                       kContextThreadStack,
                                       "build-context");
  if (run.outcome == ThreadOutcome::CreateFailed) fail("unable to create thread with 8MiB stack: " + run.error);
  if (run.outcome == ThreadOutcome::Crashed || !context)
    fail("the generated application context failed during its creation");
  return std::move(*context);
}

}  // namespace

void run(int argc, char** argv) {
  apply_renderer_defaults();
  fw::AppBuilder builder;
  const plugins::PluginServices services;
  register_plugins(builder, services);
  quelvo::commands::DispatcherSetup commands;
  commands.app_origin = std::string(quelvo::config::kAppOrigin);
  commands.file_scope = services.file_scope;
  commands.app = services.app;
  builder.commands(quelvo::commands::make_command_dispatcher(std::move(commands)));

  auto context = build_context_on_thread(services);
  auto result = builder.run(std::move(context), std::vector<std::string>(argv, argv + argc));
  if (!result) fail("error while running qUELVo Desktop: " + result.error());
  if (result.value() != 0) std::exit(result.value());
}

}  // namespace quelvo_desktop_lib
