// The native sources are layered: framework core <- framework plugins <- config, commands <- lib.
// A file includes headers of its own layer and of the layers below it, never above. The build
// enforces this through per-layer include roots; this test reads every include and names each
// one that points up, so the reason for a failed build is plain and a new folder cannot slip by.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

enum class Layer { FrameworkCore, FrameworkPlugins, Config, Commands, Lib, Entry, Outside };

// Paths are relative to native/src, as includes are written.
Layer layer_of(const std::string& path) {
  if (path.starts_with("framework/plugins/")) return Layer::FrameworkPlugins;
  if (path.starts_with("framework/")) return Layer::FrameworkCore;
  if (path.starts_with("config/")) return Layer::Config;
  if (path.starts_with("commands/")) return Layer::Commands;
  if (path.starts_with("lib/")) return Layer::Lib;
  if (path.find('/') == std::string::npos && path.ends_with(".cpp")) return Layer::Entry;  // main.cpp
  return Layer::Outside;
}

bool may_include(Layer from, Layer to) {
  using L = Layer;
  if (to == L::Outside) return true;  // not ours (tools, generated files)
  switch (from) {
    case L::FrameworkCore: return to == L::FrameworkCore;
    case L::FrameworkPlugins: return to == L::FrameworkCore || to == L::FrameworkPlugins;
    case L::Config: return to == L::FrameworkCore || to == L::Config;
    case L::Commands: return to != L::Lib && to != L::Entry;
    case L::Lib: return to != L::Entry;
    case L::Entry: return to == L::Lib;
    case L::Outside: return true;
  }
  return false;
}

// "<file> includes <header>" for every quoted include of `text` that points up.
std::vector<std::string> upward_includes(const std::string& file, const std::string& text) {
  static const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> found;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch match;
    if (!std::regex_search(line, match, include_line)) continue;
    const std::string header = match[1];
    if (!may_include(layer_of(file), layer_of(header))) found.push_back(file + " includes " + header);
  }
  return found;
}

TEST(Layering, AnIncludeMayPointDownOrSidewaysOnly) {
  struct Case {
    const char* file;
    const char* include;
    bool allowed;
  } cases[] = {
      {"framework/app/app.cpp", "framework/ipc.hpp", true},
      {"framework/app/app.cpp", "framework/authority/authority.hpp", true},
      {"framework/ipc.hpp", "framework/plugins/core/services.hpp", false},
      {"framework/app/app.cpp", "commands/command_dispatcher.hpp", false},
      {"framework/assets/asset_store.cpp", "config/app_config.hpp", false},
      {"framework/plugins/fs/fs_plugin.cpp", "framework/plugins/core/services.hpp", true},
      {"framework/plugins/fs/fs_plugin.cpp", "commands/secret_store.hpp", false},
      {"framework/plugins/updater/manifest.hpp", "config/app_config.hpp", false},
      {"config/app_config.hpp", "framework/semver.hpp", true},
      {"config/app_config.hpp", "framework/plugins/factories.hpp", false},
      {"config/app_config.cpp", "commands/secret_store.hpp", false},
      {"commands/command_dispatcher.cpp", "framework/plugins/core/services.hpp", true},
      {"commands/command_dispatcher.cpp", "config/app_config.hpp", true},
      {"commands/command_dispatcher.cpp", "lib/run.hpp", false},
      {"lib/run.cpp", "commands/command_dispatcher.hpp", true},
      {"main.cpp", "lib/run.hpp", true},
      {"main.cpp", "framework/app/app.hpp", false},
      {"framework/assets/url_mapping.cpp", "asset_pack.hpp", true},  // not a native/src header
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " -> " + c.include);
    const auto found = upward_includes(c.file, std::string("#include <string>\n  # include \"") + c.include + "\"\n");
    EXPECT_EQ(found.empty(), c.allowed);
  }
}

TEST(Layering, NoNativeSourceIncludesAHigherLayer) {
  const stdfs::path root = QUELVO_SOURCE_DIR;
  std::vector<std::string> found;
  std::set<Layer> layers_seen;
  for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
    const auto file = entry.path().lexically_relative(root).generic_string();
    layers_seen.insert(layer_of(file));
    std::ifstream stream(entry.path());
    std::stringstream text;
    text << stream.rdbuf();
    for (auto& offence : upward_includes(file, text.str())) found.push_back(std::move(offence));
  }
  // The walk reached every layer, so a moved source tree cannot make this pass vacuously.
  EXPECT_EQ(layers_seen.size(), 6u);
  EXPECT_TRUE(found.empty()) << [&] {
    std::string all;
    for (const auto& offence : found) all += offence + "\n";
    return all;
  }();
}

}  // namespace
