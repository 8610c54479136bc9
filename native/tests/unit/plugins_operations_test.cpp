/*
 * Calls plugin operations by name with JSON arguments through PluginHarness and checks the
 * replies; a refused call carries its message in the reply's value. The fixture points HOME and
 * the XDG variables into a temporary tree before a test builds its plugins, so the app directories
 * they work out lie in that tree. PluginServices is the state plugins share: a path allowed in its
 * file scope counts for the file and image operations alike, and a handle made by one plugin can
 * be closed through another. The core group tests also compare the registered operations with the
 * granted keys.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <glib.h>

#include "commands/command_dispatcher.hpp"
#include "framework/authority/grant.hpp"
#include "framework/plugins/core/operation_support.hpp"
#include "framework/plugins/core/services.hpp"
#include "plugins_test_support.hpp"

namespace quelvo::plugins {
namespace {

namespace stdfs = std::filesystem;
using nlohmann::json;
using testing::PluginHarness;

// A fresh HOME with XDG cache and data directories, and the application's folders in them.
class AppDirsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root = stdfs::temp_directory_path() / ("quelvo-ops-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(root);
    // These two must equal what the plugins derive from the variables set below: the value of the
    // XDG variable followed by the application identifier.
    data = root / "data/io.quelvo.desktop";
    cache = root / "cache/io.quelvo.desktop";
    stdfs::create_directories(data / "notes");
    stdfs::create_directories(cache);
    stdfs::create_directories(root / "outside");
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    // One line ends in CR LF and the other in LF, so whole-file reads can show that bytes are kept
    // and line reads that both endings are dropped.
    write(data / "notes/a.md", "line one\r\nline two\n");
    write(cache / "c.txt", "cached");
    write(root / "outside/secret.txt", "secret");
    // The bytes 0xff and 0xfe occur in no valid UTF-8 text, which makes this file unreadable as
    // text although it is in scope.
    write(data / "bad.txt", std::string("\xff\xfe", 2));
    stdfs::create_directory_symlink(root / "outside", data / "out");
  }
  void TearDown() override { stdfs::remove_all(root); }
  static void write(const stdfs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  stdfs::path root, data, cache;
  // Lives as long as the test, so every plugin built from it sees the same file scope and the same
  // handles.
  PluginServices services;
};

using FsOperations = AppDirsFixture;

TEST_F(FsOperations, ReadTextBelowTheAppDirectoriesOnly) {
  PluginHarness fs(make_fs_plugin(services));
  EXPECT_EQ(fs.call("read-text-file", {{"path", (data / "notes/a.md").string()}}).value, "line one\r\nline two\n");
  EXPECT_EQ(fs.call("read-text-file", {{"path", (cache / "c.txt").string()}}).value, "cached");
  // Three routes to one file: its own path, a directory link inside the data directory, and a
  // climb with "..".
  for (const auto& path : {root / "outside/secret.txt", data / "out/secret.txt", data / "notes/../../../outside/secret.txt"}) {
    auto reply = fs.call("read-text-file", {{"path", path.string()}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "forbidden path: " + path.string());
  }
  // The path itself is in scope, so this refusal is about the content.
  auto binary = fs.call("read-text-file", {{"path", (data / "bad.txt").string()}});
  EXPECT_FALSE(binary.ok);
  EXPECT_NE(binary.value.get<std::string>().find("not UTF-8 text"), std::string::npos);
}

TEST_F(FsOperations, OtherOperationsNeedAllowFileAndSeeTheSameScope) {
  PluginHarness fs(make_fs_plugin(services));
  // The dispatcher gets the same file_scope object the plugin uses. With a scope of its own, the
  // allow_file command below would succeed and read-file would still be refused.
  auto dispatcher = commands::make_command_dispatcher({services.file_scope, {}, "quelvo-app://localhost", nullptr});
  const auto file = (data / "notes/a.md").string();
  auto refused = fs.call("read-file", {{"path", file}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "forbidden path: " + file);
  // Outside the scope, exists fails instead of answering true or false, so the reply does not tell
  // whether the file is there.
  EXPECT_FALSE(fs.call("exists", {{"path", file}}).ok);

  testing::ReplyLog log;
  dispatcher(testing::request("allow_file", {{"path", file}}), log.responder());
  // The reply reaches the log through the responder, so the test waits for it before relying on
  // the new permission.
  ASSERT_TRUE(log.wait_for(1).front().reply.ok);

  // The bytes arrive as base64 text, not as a JSON number per byte.
  auto bytes = fs.call("read-file", {{"path", file}});
  ASSERT_TRUE(bytes.ok);
  ASSERT_TRUE(bytes.value.is_string()) << bytes.value;
  gsize size = 0;
  // GLib allocated the buffer, so g_free has to release it. The string is built from the decoded
  // size, not up to a terminator, because file bytes may contain zeros.
  std::unique_ptr<guchar, decltype(&g_free)> decoded(g_base64_decode(bytes.value.get<std::string>().c_str(), &size),
                                                     g_free);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded.get()), size), "line one\r\nline two\n");
  EXPECT_EQ(fs.call("exists", {{"path", file}}).value, true);

  auto reader = fs.call("read-text-file-lines", {{"path", file}});
  ASSERT_TRUE(reader.ok);
  // The reader keeps its position between calls, so the order of these three matters. The end of
  // the file is a null value in a reply, not a failure.
  EXPECT_EQ(fs.call("read-text-file-lines-next", {{"rid", reader.value}}).value, "line one");
  EXPECT_EQ(fs.call("read-text-file-lines-next", {{"rid", reader.value}}).value, "line two");
  EXPECT_EQ(fs.call("read-text-file-lines-next", {{"rid", reader.value}}).value, nullptr);
  // Another window cannot use the handle.
  EXPECT_FALSE(fs.call("read-text-file-lines-next", {{"rid", reader.value}}, "viewer-1").ok);

  // The folder itself was not added.
  EXPECT_FALSE(fs.call("read-dir", {{"path", (data / "notes").string()}}).ok);
}

TEST_F(FsOperations, MkdirAndReadDirOnAllowedPaths) {
  PluginHarness fs(make_fs_plugin(services));
  const auto folder = data / "made/deep";
  // Refused before anything is created, as the next check shows: not even a recursive mkdir gets
  // round the scope.
  EXPECT_FALSE(fs.call("mkdir", {{"path", folder.string()}, {"options", {{"recursive", true}}}}).ok);
  EXPECT_FALSE(stdfs::exists(folder));
  ASSERT_TRUE(services.file_scope->allow_file(folder.string()).ok());
  EXPECT_FALSE(fs.call("mkdir", {{"path", folder.string()}}).ok);  // parent missing, not recursive
  // Allowing "made/deep" is enough for the recursive call to create the missing parent "made" as
  // well.
  EXPECT_TRUE(fs.call("mkdir", {{"path", folder.string()}, {"options", {{"recursive", true}}}}).ok);
  EXPECT_TRUE(stdfs::is_directory(folder));
  // A string is not accepted for the boolean option, not even one that reads like a yes.
  auto bad_option = fs.call("mkdir", {{"path", folder.string()}, {"options", {{"recursive", "yes"}}}});
  EXPECT_FALSE(bad_option.ok);

  // Allowing a folder lets it be listed; in the test above, allowing only a file in it did not.
  ASSERT_TRUE(services.file_scope->allow_file((data / "notes").string()).ok());
  auto listing = fs.call("read-dir", {{"path", (data / "notes").string()}});
  ASSERT_TRUE(listing.ok);
  ASSERT_EQ(listing.value.size(), 1u);
  // Comparing the dumped text fixes the order of the fields too. An object that sorts its keys
  // would put isDirectory before name and fail here.
  EXPECT_EQ(listing.value[0].dump(), R"({"name":"a.md","isDirectory":false,"isFile":true,"isSymlink":false})");
}

TEST_F(FsOperations, MalformedRequestsGetOneClearRejection) {
  PluginHarness fs(make_fs_plugin(services));
  // In turn: no path at all, a number, null, an empty string, a relative path and an array. Each
  // operation that takes a path has to refuse all six.
  const json bad_args[] = {json::object(), json{{"path", 3}}, json{{"path", nullptr}}, json{{"path", ""}},
                           json{{"path", "relative.txt"}}, json{{"path", json::array()}}};
  for (const auto& op : {"exists", "mkdir", "read-dir", "read-file", "read-text-file", "read-text-file-lines"}) {
    for (const auto& args : bad_args) {
      SCOPED_TRACE(std::string(op) + " " + args.dump());
      auto reply = fs.call(op, args);
      EXPECT_FALSE(reply.ok);
      // get<std::string>() throws if the value is not a string, so this also checks that the
      // refusal is text.
      EXPECT_FALSE(reply.value.get<std::string>().empty());
    }
  }
  // An unknown handle, a negative one and one of the wrong type are all refused replies.
  EXPECT_FALSE(fs.call("read-text-file-lines-next", {{"rid", 999}}).ok);
  EXPECT_FALSE(fs.call("read-text-file-lines-next", {{"rid", -1}}).ok);
  EXPECT_FALSE(fs.call("read-text-file-lines-next", {{"rid", "1"}}).ok);
  EXPECT_EQ(stdfs::directory_iterator(data / "notes") != stdfs::directory_iterator(), true);
}

TEST_F(FsOperations, ReadsOnlyOrdinaryFiles) {
  PluginHarness fs(make_fs_plugin(services));
  // A device added by allow_file would never end a read.
  ASSERT_TRUE(services.file_scope->allow_file("/dev/zero").ok());
  for (const char* op : {"read-file", "read-text-file", "read-text-file-lines"}) {
    // The path is allowed by now, so the refusal comes from the check of the file type, which is
    // separate from the scope.
    auto reply = fs.call(op, {{"path", "/dev/zero"}});
    EXPECT_FALSE(reply.ok) << op;
    EXPECT_EQ(reply.value, "not a regular file: /dev/zero") << op;
  }
  // No allow_file is needed for this folder, since text reads cover the data directory. Folders
  // have a message of their own, different from the one for devices.
  stdfs::create_directories(data / "notes/sub");
  EXPECT_EQ(fs.call("read-text-file", {{"path", (data / "notes/sub").string()}}).value,
            "is a directory: " + (data / "notes/sub").string());
}

TEST_F(FsOperations, OnlyGrantedOperationsExist) {
  PluginHarness fs(make_fs_plugin(services));
  // Checks one direction only, that each registered name is granted; the CoreGroups test further
  // down compares both sets in full.
  for (const auto& name : fs.names()) {
    SCOPED_TRACE(name);
    auto key = "fs:" + name;
    auto keys = authority::granted_keys();
    EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end());
  }
  EXPECT_FALSE(fs.has("write-file"));
  EXPECT_FALSE(fs.has("remove"));
}

using StoreOperations = AppDirsFixture;

TEST_F(StoreOperations, ValuesPersistInTheDataDirectory) {
  {
    // The harness lives only in this block, so it is destroyed before the file is read directly
    // and a second plugin loads it.
    PluginHarness store(make_store_plugin(services));
    auto rid = store.call("load", {{"path", "settings.json"}});
    ASSERT_TRUE(rid.ok);
    EXPECT_TRUE(store.call("set", {{"rid", rid.value}, {"key", "theme"}, {"value", "dark"}}).ok);
    EXPECT_TRUE(store.call("set", {{"rid", rid.value}, {"key", "n"}, {"value", {{"a", 1}}}}).ok);
    // The reply is a pair of value and found flag, so a missing key, [null,false], can be told
    // from a key that holds null.
    EXPECT_EQ(store.call("get", {{"rid", rid.value}, {"key", "theme"}}).value.dump(), R"(["dark",true])");
    EXPECT_EQ(store.call("get", {{"rid", rid.value}, {"key", "none"}}).value.dump(), R"([null,false])");
    EXPECT_EQ(store.call("has", {{"rid", rid.value}, {"key", "n"}}).value, true);
    EXPECT_EQ(store.call("length", {{"rid", rid.value}}).value, 2);
    // Keys come back in the order they were set; sorted by name, "n" would stand before "theme".
    EXPECT_EQ(store.call("keys", {{"rid", rid.value}}).value.dump(), R"(["theme","n"])");
    EXPECT_EQ(store.call("entries", {{"rid", rid.value}}).value.dump(), R"([["theme","dark"],["n",{"a":1}]])");
    // The value says whether there was something to delete, so the second call succeeds with
    // false.
    EXPECT_EQ(store.call("delete", {{"rid", rid.value}, {"key", "n"}}).value, true);
    EXPECT_EQ(store.call("delete", {{"rid", rid.value}, {"key", "n"}}).value, false);
    // The same file opened again shares the open store.
    auto again = store.call("get-store", {{"path", "settings.json"}});
    ASSERT_TRUE(again.ok);
    // The deletion of "n" made through the first handle shows through the second.
    EXPECT_EQ(store.call("values", {{"rid", again.value}}).value.dump(), R"(["dark"])");
    // get-store only finds a store that is already open. For any other name it answers null and
    // opens nothing, unlike load.
    EXPECT_EQ(store.call("get-store", {{"path", "other.json"}}).value, nullptr);
  }
  std::ifstream file(data / "settings.json");
  // Only "theme" is left, because "n" was deleted above.
  EXPECT_EQ(json::parse(file), (json{{"theme", "dark"}}));

  PluginHarness reopened(make_store_plugin(services));
  auto rid = reopened.call("load", {{"path", "settings.json"}});
  EXPECT_EQ(reopened.call("get", {{"rid", rid.value}, {"key", "theme"}}).value.dump(), R"(["dark",true])");
  EXPECT_TRUE(reopened.call("clear", {{"rid", rid.value}}).ok);
  EXPECT_EQ(reopened.call("length", {{"rid", rid.value}}).value, 0);
}

TEST_F(StoreOperations, RefusesNamesOutsideAndBadInputWithoutWriting) {
  PluginHarness store(make_store_plugin(services));
  // In turn: a climb, an absolute path, a path through the link that leaves the data directory,
  // and no name at all.
  for (const char* name : {"../escape.json", "/tmp/abs.json", "out/secret.json", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(store.call("load", {{"path", name}}).ok);
  }
  EXPECT_FALSE(stdfs::exists(root / "outside/secret.json"));
  // This is where the climb would have landed: "../escape.json" from data/io.quelvo.desktop is
  // data/escape.json.
  EXPECT_FALSE(stdfs::exists(root / "data/escape.json"));
  write(data / "broken.json", "{not json");
  // A file that cannot be parsed makes load fail; it is not treated as an empty store.
  EXPECT_FALSE(store.call("load", {{"path", "broken.json"}}).ok);
  auto rid = store.call("load", {{"path", "ok.json"}});
  EXPECT_FALSE(store.call("set", {{"rid", rid.value}, {"key", "k"}}).ok);  // no value
  EXPECT_FALSE(store.call("set", {{"rid", rid.value}, {"key", 1}, {"value", 1}}).ok);
  EXPECT_FALSE(store.call("set", {{"rid", 12345}, {"key", "k"}, {"value", 1}}).ok);
  // The store was loaded but every set on it was refused, and neither step may leave a file
  // behind.
  EXPECT_FALSE(stdfs::exists(data / "ok.json"));
}

TEST(ImageOperations, NewSizeRgbaAndClose) {
  PluginServices services;
  // Positions 4 and 5 are the image and resources groups, in the order the CoreGroups test fixes.
  // The plugins come from two separate sets, but both sets share services, so the handle made by
  // one is known to the other.
  PluginHarness image(std::move(make_core_plugins(services)[4]));
  PluginHarness resources(std::move(make_core_plugins(services)[5]));
  // Two pixels in one row at four bytes each: 2 x 1 x 4 = 8 values. A width of 3 would need 12, so
  // the same pixels are refused for it below.
  const json pixels = json::array({255, 0, 0, 255, 0, 255, 0, 128});
  auto rid = image.call("new", {{"rgba", pixels}, {"width", 2}, {"height", 1}});
  ASSERT_TRUE(rid.ok);
  EXPECT_EQ(image.call("size", {{"rid", rid.value}}).value.dump(), R"({"width":2,"height":1})");
  EXPECT_EQ(image.call("rgba", {{"rid", rid.value}}).value, pixels);
  EXPECT_FALSE(image.call("new", {{"rgba", pixels}, {"width", 3}, {"height", 1}}).ok);
  // The count is right for one pixel, 4 values, but 256 does not fit in a byte.
  EXPECT_FALSE(image.call("new", {{"rgba", json::array({256, 0, 0, 0})}, {"width", 1}, {"height", 1}}).ok);
  EXPECT_FALSE(image.call("from-bytes", {{"bytes", json::array({1, 2, 3})}}).ok);
  EXPECT_FALSE(image.call("from-path", {{"path", "/etc/passwd"}}).ok);  // outside every scope

  // The refused close must leave the handle alone, or the owner's close on the next line would
  // fail.
  EXPECT_FALSE(resources.call("close", {{"rid", rid.value}}, "viewer-1").ok);
  EXPECT_TRUE(resources.call("close", {{"rid", rid.value}}).ok);
  EXPECT_FALSE(image.call("size", {{"rid", rid.value}}).ok);
}

TEST(ImageOperations, APageThatIsGoneLosesItsHandles) {
  PluginServices services;
  PluginHarness image(std::move(make_core_plugins(services)[4]));
  PluginHarness resources(std::move(make_core_plugins(services)[5]));
  const json args = {{"rgba", json::array({1, 2, 3, 4})}, {"width", 1}, {"height", 1}};
  auto kept = image.call("new", args);
  // Same arguments, different owner: only the window label separates the two handles.
  auto dropped = image.call("new", args, "viewer-1");
  ASSERT_TRUE(kept.ok && dropped.ok);

  // Told to the resources plugin, yet it shows in the image plugin, since both keep their handles
  // in the shared services.
  resources.forget_webview("viewer-1");
  // Asked as viewer-1, the former owner, so the failure means the handle is gone and not that it
  // belongs to someone else.
  EXPECT_FALSE(image.call("size", {{"rid", dropped.value}}, "viewer-1").ok);
  EXPECT_TRUE(image.call("size", {{"rid", kept.value}}).ok);
}

using ImageFromPath = AppDirsFixture;

// Image files are read like the file-system plugin's reads: in scope, and ordinary files only.
TEST_F(ImageFromPath, ReadsInScopeOrdinaryFilesOnly) {
  PluginHarness image(std::move(make_core_plugins(services)[4]));
  // The length is given because the data contains zero bytes: built from the literal alone, the
  // string would end after the first 8 of its 71 bytes.
  const std::string png(
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x06\x00"
      "\x00\x00\xf4\x22\x7f\x8a\x00\x00\x00\x0e\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x42\x0d\x00\x0f\x7a\x03"
      "\x7e\x77\xe9\x7f\x97\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
      71);
  write(data / "dot.png", png);
  // Lying in the data directory is not enough here, unlike for read-text-file; an image path has
  // to be allowed first.
  EXPECT_FALSE(image.call("from-path", {{"path", (data / "dot.png").string()}}).ok);  // not allowed yet
  ASSERT_TRUE(services.file_scope->allow_file((data / "dot.png").string()).ok());
  auto rid = image.call("from-path", {{"path", (data / "dot.png").string()}});
  ASSERT_TRUE(rid.ok) << rid.value;
  EXPECT_EQ(image.call("size", {{"rid", rid.value}}).value.dump(), R"({"width":2,"height":1})");

  // A device added by allow_file would never end a read.
  ASSERT_TRUE(services.file_scope->allow_file("/dev/zero").ok());
  EXPECT_EQ(image.call("from-path", {{"path", "/dev/zero"}}).value, "not a regular file: /dev/zero");
  // The folder is allowed so that the call gets past the scope and reaches the check of the file
  // type.
  ASSERT_TRUE(services.file_scope->allow_file((data / "notes").string()).ok());
  EXPECT_EQ(image.call("from-path", {{"path", (data / "notes").string()}}).value,
            "is a directory: " + (data / "notes").string());
}

TEST(CoreGroups, UnsupportedGroupsSaySoAndOthersAnswer) {
  PluginServices services;
  auto core = make_core_plugins(services);
  ASSERT_EQ(core.size(), 8u);
  std::vector<std::string> names;
  for (const auto& plugin : core) names.push_back(plugin->name());
  // The order is part of the contract: tests in this file pick a group by its position in this
  // list.
  EXPECT_EQ(names, (std::vector<std::string>{"path", "app", "window", "webview", "image", "resources", "menu", "tray"}));

  // Every operation registered by the core groups and the plugins is a granted key, and every
  // granted key of these groups has an operation.
  std::set<std::string> registered;
  auto collect = [&](framework::PluginPtr plugin) {
    // The name is read first, because the plugin is moved into the harness on the next line.
    const auto group = plugin->name();
    PluginHarness harness(std::move(plugin));
    for (const auto& name : harness.names()) registered.insert(group + ":" + name);
  };
  // Uses up a second set of plugins, since collect takes ownership and the menu plugin in core is
  // still needed below.
  for (auto& plugin : make_core_plugins(services)) collect(std::move(plugin));
  collect(make_shell_plugin());
  collect(make_dialog_plugin());
  collect(make_fs_plugin(services));
  collect(make_os_plugin());
  collect(make_store_plugin(services));
  collect(make_updater_plugin());
  std::set<std::string> expected;
  for (auto key : authority::granted_keys()) {
    auto group = std::string(authority::group_of(key));
    // Events, deep links and webview-window creation belong to the framework itself; the two
    // fs scope keys name no operation.
    if (group == "event" || group == "deep-link" || key == "webview:create-webview-window") continue;
    if (key == "fs:scope-app" || key == "fs:scope-app-recursive") continue;
    expected.insert(std::string(key));
  }
  // Equal sets check both directions at once: an operation without a grant and a grant without an
  // operation each fail here.
  EXPECT_EQ(registered, expected);

  PluginHarness menu(std::move(core[6]));
  // Unsupported operations are registered all the same, so a caller gets a message that names the
  // operation.
  EXPECT_EQ(menu.call("new").value, "menu:new is not supported in qUELVo Desktop");
  PluginHarness updater(make_updater_plugin());
  EXPECT_EQ(updater.call("install").value, "updater:install is not supported in qUELVo Desktop");
  EXPECT_EQ(updater.call("download-and-install").value,
            "updater:download-and-install is not supported in qUELVo Desktop");
}

TEST(CoreGroups, TruthfulQueries) {
  PluginServices services;
  auto core = make_core_plugins(services);
  PluginHarness path(std::move(core[0]));
  PluginHarness app(std::move(core[1]));
  PluginHarness os(make_os_plugin());
  EXPECT_EQ(app.call("identifier").value, "io.quelvo.desktop");
  EXPECT_EQ(app.call("name").value, "qUELVo Zintu");
  EXPECT_EQ(app.call("version").value, "2.0.0");
  EXPECT_EQ(app.call("bundle-type").value, nullptr);
  // Holds only for an x86_64 Linux build; on another architecture this expectation has to change.
  EXPECT_EQ(os.call("arch").value, "x86_64");
  EXPECT_EQ(os.call("family").value, "unix");
  EXPECT_EQ(os.call("platform").value, "linux");
  EXPECT_EQ(os.call("os-type").value, "linux");
  EXPECT_EQ(os.call("exe-extension").value, "");
  EXPECT_TRUE(os.call("version").value.is_string());
  ::setenv("LC_ALL", "fr_CA.UTF-8", 1);
  // LC_ALL was set after the plugin was built, so the locale is read when the call is made.
  EXPECT_EQ(os.call("locale").value, "fr-CA");
  ::unsetenv("LC_ALL");
  // The parts give /a/b/../c, and ".." takes b away again. The call below shows that one part that
  // is not a string fails the whole join.
  EXPECT_EQ(path.call("join", {{"paths", {"/a", "b", "../c"}}}).value, "/a/c");
  EXPECT_FALSE(path.call("join", {{"paths", {"/a", 1}}}).ok);
  ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
  // The identifier is put between the data directory and the requested path.
  EXPECT_EQ(path.call("resolve-directory", {{"directory", "appData"}, {"path", "x.json"}}).value,
            "/xdg/data/io.quelvo.desktop/x.json");
  // The window group acts on a window it can find; the stand-in app has none.
  PluginHarness window(std::move(core[2]));
  EXPECT_EQ(window.call("is-visible").value, "no window with label main");
  EXPECT_EQ(window.call("get-all-windows").value, json::array({"main"}));
}

}  // namespace
}  // namespace quelvo::plugins
