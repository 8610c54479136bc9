#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>

#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_dispatcher.hpp"

#include "framework/plugins/fs/base64.hpp"
#include "framework/plugins/fs/file_access.hpp"

#include "plugins_app_dirs_fixture.hpp"
#include "plugins_fs_race_support.hpp"
#include "plugins_test_support.hpp"

namespace quelvo::plugins {
namespace {

using nlohmann::json;
using testing::PluginHarness;

using FsOperations = AppDirsFixture;

TEST_F(FsOperations, ReadTextBelowTheAppDirectoriesOnly) {
  PluginHarness fs(make_fs_plugin(services));
  EXPECT_EQ(fs.call("read-text-file", {{"path", (data / "notes/a.md").string()}}).value, "line one\r\nline two\n");
  EXPECT_EQ(fs.call("read-text-file", {{"path", (cache / "c.txt").string()}}).value, "cached");
  for (const auto& path : {root / "outside/secret.txt", data / "out/secret.txt", data / "notes/../../../outside/secret.txt"}) {
    auto reply = fs.call("read-text-file", {{"path", path.string()}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "forbidden path: " + path.string());
  }
  auto binary = fs.call("read-text-file", {{"path", (data / "bad.txt").string()}});
  EXPECT_FALSE(binary.ok);
  EXPECT_NE(binary.value.get<std::string>().find("not UTF-8 text"), std::string::npos);
}

TEST_F(FsOperations, OtherOperationsNeedAllowFileAndSeeTheSameScope) {
  PluginHarness fs(make_fs_plugin(services));
  auto dispatcher = commands::make_command_dispatcher({services.file_scope, {}, "quelvo-app://localhost", nullptr});
  const auto file = (data / "notes/a.md").string();
  auto refused = fs.call("read-file", {{"path", file}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "forbidden path: " + file);
  EXPECT_FALSE(fs.call("exists", {{"path", file}}).ok);

  testing::ReplyLog log;
  dispatcher(testing::request("allow_file", {{"path", file}}), log.responder());
  ASSERT_TRUE(log.wait_for(1).front().reply.ok);

  // The bytes arrive as base64 text, not as a JSON number per byte.
  auto bytes = fs.call("read-file", {{"path", file}});
  ASSERT_TRUE(bytes.ok);
  ASSERT_TRUE(bytes.value.is_string()) << bytes.value;
  gsize size = 0;
  std::unique_ptr<guchar, decltype(&g_free)> decoded(g_base64_decode(bytes.value.get<std::string>().c_str(), &size),
                                                     g_free);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded.get()), size), "line one\r\nline two\n");
  EXPECT_EQ(fs.call("exists", {{"path", file}}).value, true);

  auto reader = fs.call("read-text-file-lines", {{"path", file}});
  ASSERT_TRUE(reader.ok);
  EXPECT_EQ(fs.call("read-text-file-lines-next", {{"rid", reader.value}}).value, "line one");
  EXPECT_EQ(fs.call("read-text-file-lines-next", {{"rid", reader.value}}).value, "line two");
  EXPECT_EQ(fs.call("read-text-file-lines-next", {{"rid", reader.value}}).value, nullptr);
  // Another window cannot use the handle.
  EXPECT_FALSE(fs.call("read-text-file-lines-next", {{"rid", reader.value}}, "viewer-1").ok);

  // The folder itself was not added.
  EXPECT_FALSE(fs.call("read-dir", {{"path", (data / "notes").string()}}).ok);
}

// Lines longer than one read of the file, lines that end just past one, and a last line without
// a line end all come back whole and in order.
TEST_F(FsOperations, ReadsLinesAcrossTheReadersPieces) {
  const std::string long_line(200 * 1024 + 3, 'a');
  const std::string edge_line(64 * 1024 - long_line.size() % (64 * 1024), 'b');
  const std::vector<std::string> lines = {long_line, edge_line, "", "short", std::string(70 * 1024, 'c'), "last"};
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  text.pop_back();
  const auto file = data / "notes/lines.txt";
  write(file, text);
  ASSERT_TRUE(services.file_scope->allow_file(file.string()).ok());
  PluginHarness fs(make_fs_plugin(services));
  auto reader = fs.call("read-text-file-lines", {{"path", file.string()}});
  ASSERT_TRUE(reader.ok) << reader.value;
  for (const auto& line : lines) EXPECT_EQ(fs.call("read-text-file-lines-next", {{"rid", reader.value}}).value, line);
  EXPECT_EQ(fs.call("read-text-file-lines-next", {{"rid", reader.value}}).value, nullptr);
}

// A reply and the thread that made it.
struct Answered {
  ipc::Reply reply;
  std::thread::id thread;
};

// Starts `operation` and waits for its reply, noting where it was made.
Answered answer_of(PluginHarness& fs, const std::string& operation, json args) {
  auto answered = std::make_shared<std::promise<Answered>>();
  auto future = answered->get_future();
  fs.start(operation, std::move(args), ipc::Responder([answered](ipc::Reply reply) {
    answered->set_value({std::move(reply), std::this_thread::get_id()});
  }));
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return {{false, "no reply"}, {}};
  return future.get();
}

// A long listing or line would hold every window: both are made on a worker, with the replies
// (and rejection texts) they had when they were made on the window's thread.
TEST_F(FsOperations, ListingsAndLinesAreMadeOffTheCallersThread) {
  const auto notes = data / "notes";
  ASSERT_TRUE(services.file_scope->allow_file(notes.string()).ok());
  ASSERT_TRUE(services.file_scope->allow_file((notes / "a.md").string()).ok());
  stdfs::create_directory(notes / "sub");
  stdfs::create_symlink(root / "outside", notes / "away");
  stdfs::create_symlink(root / "nowhere", notes / "dangling");
  PluginHarness fs(make_fs_plugin(services));
  const auto reader = fs.call("read-text-file-lines", {{"path", (notes / "a.md").string()}});
  ASSERT_TRUE(reader.ok) << reader.value;
  const auto listing = json::parse(R"([
    {"name":"a.md","isDirectory":false,"isFile":true,"isSymlink":false},
    {"name":"away","isDirectory":true,"isFile":false,"isSymlink":true},
    {"name":"dangling","isDirectory":false,"isFile":false,"isSymlink":true},
    {"name":"sub","isDirectory":true,"isFile":false,"isSymlink":false}])");
  struct Row {
    const char* op;
    json args;
    bool ok;
    json value;
  } rows[] = {
      {"read-dir", {{"path", notes.string()}}, true, listing},
      {"read-dir", {{"path", (notes / "a.md").string()}}, false,
       "cannot list " + (notes / "a.md").string() + ": Not a directory"},
      {"read-text-file-lines-next", {{"rid", reader.value}}, true, "line one"},
      {"read-text-file-lines-next", {{"rid", reader.value}}, true, "line two"},
      {"read-text-file-lines-next", {{"rid", reader.value}}, true, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.op) + " " + row.args.dump());
    auto answered = answer_of(fs, row.op, row.args);
    EXPECT_NE(answered.thread, std::this_thread::get_id());
    EXPECT_EQ(answered.reply.ok, row.ok);
    auto value = answered.reply.value;
    auto by_name = [](const auto& a, const auto& b) { return a["name"] < b["name"]; };
    if (value.is_array()) std::sort(value.begin(), value.end(), by_name);
    EXPECT_EQ(json(value), row.value);
  }
}

// Calls the page makes without waiting for the one before get consecutive lines in the order it
// made them, two readers of one file keep their own places, and closing a handle with reads still
// queued answers every one of them.
TEST_F(FsOperations, QueuedNextCallsGetConsecutiveLinesInOrder) {
  std::vector<std::string> lines;
  std::string text;
  for (int i = 0; i < 200; ++i) {
    lines.push_back(std::to_string(i) + std::string(i % 7 == 0 ? 90 * 1024 : i, 'x'));
    text += lines.back() + (i % 2 ? "\r\n" : "\n");
  }
  const auto file = data / "notes/many.txt";
  write(file, text);
  ASSERT_TRUE(services.file_scope->allow_file(file.string()).ok());
  PluginHarness fs(make_fs_plugin(services));
  const auto first = fs.call("read-text-file-lines", {{"path", file.string()}});
  const auto second = fs.call("read-text-file-lines", {{"path", file.string()}});
  ASSERT_TRUE(first.ok && second.ok);

  testing::ReplyLog log;
  const std::size_t calls = lines.size() + 2;  // two past the end: null each
  for (std::size_t i = 0; i < calls; ++i) {
    fs.start("read-text-file-lines-next", {{"rid", first.value}}, log.responder("first " + std::to_string(i)));
    fs.start("read-text-file-lines-next", {{"rid", second.value}}, log.responder("second " + std::to_string(i)));
  }
  ASSERT_TRUE(services.resources->close(first.value.get<std::uint32_t>(), "main"));
  const auto replies = log.wait_for(2 * calls);
  ASSERT_EQ(replies.size(), 2 * calls);
  std::map<std::string, ipc::Reply> by_tag;
  for (const auto& entry : replies) by_tag.emplace(entry.tag, entry.reply);
  for (const std::string reader : {"first", "second"}) {
    for (std::size_t i = 0; i < calls; ++i) {
      const auto& reply = by_tag.at(reader + " " + std::to_string(i));
      ASSERT_TRUE(reply.ok) << reader << " " << i << ": " << reply.value;
      ASSERT_EQ(reply.value, i < lines.size() ? json(lines[i]) : json(nullptr)) << reader << " " << i;
    }
  }
  EXPECT_FALSE(fs.call("read-text-file-lines-next", {{"rid", first.value}}).ok);  // closed
}

TEST_F(FsOperations, MkdirAndReadDirOnAllowedPaths) {
  PluginHarness fs(make_fs_plugin(services));
  const auto folder = data / "made/deep";
  EXPECT_FALSE(fs.call("mkdir", {{"path", folder.string()}, {"options", {{"recursive", true}}}}).ok);
  EXPECT_FALSE(stdfs::exists(folder));
  ASSERT_TRUE(services.file_scope->allow_file(folder.string()).ok());
  EXPECT_FALSE(fs.call("mkdir", {{"path", folder.string()}}).ok);  // parent missing, not recursive
  EXPECT_TRUE(fs.call("mkdir", {{"path", folder.string()}, {"options", {{"recursive", true}}}}).ok);
  EXPECT_TRUE(stdfs::is_directory(folder));
  auto bad_option = fs.call("mkdir", {{"path", folder.string()}, {"options", {{"recursive", "yes"}}}});
  EXPECT_FALSE(bad_option.ok);

  ASSERT_TRUE(services.file_scope->allow_file((data / "notes").string()).ok());
  auto listing = fs.call("read-dir", {{"path", (data / "notes").string()}});
  ASSERT_TRUE(listing.ok);
  ASSERT_EQ(listing.value.size(), 1u);
  EXPECT_EQ(listing.value[0].dump(), R"({"name":"a.md","isDirectory":false,"isFile":true,"isSymlink":false})");
}

TEST_F(FsOperations, WritesReplaceFilesInTheStagingFolderOnly) {
  PluginHarness fs(make_fs_plugin(services));
  const auto staged = cache / "convert-input/deck.pptx";
  auto written = fs.call("write-file", {{"path", staged.string()}, {"data", "AAEC/w=="}});
  ASSERT_TRUE(written.ok) << written.value.dump();
  EXPECT_EQ(read_bytes(staged), std::string("\x00\x01\x02\xff", 4));
  ASSERT_TRUE(fs.call("write-file", {{"path", staged.string()}, {"data", "aGk"}}).ok);
  EXPECT_EQ(read_bytes(staged), "hi");

  // Not the data directory, not a file added with allow_file, not out of the staging folder
  // through "..", and not the rest of the cache: a PDF planted under the conversion cache's
  // digest name, or a file in the web engine's cache.
  const auto readable = (data / "notes/a.md").string();
  ASSERT_TRUE(services.file_scope->allow_file(readable).ok());
  const auto planted = cache / "convert" / (std::string(64, 'a') + ".pdf");
  for (const auto& path : {data / "x.txt", stdfs::path(readable), cache / "../outside.txt", root / "outside/new.txt",
                           planted, cache / "WebKitCache/Version 16/x", cache / "convert-input/../convert/x.pdf",
                           cache / "convert-input.pptx"}) {
    auto reply = fs.call("write-file", {{"path", path.string()}, {"data", "aGk="}});
    EXPECT_FALSE(reply.ok) << path;
    EXPECT_EQ(reply.value, "forbidden path: " + path.string());
  }
  EXPECT_EQ(read_bytes(data / "notes/a.md"), "line one\r\nline two\n");
  EXPECT_FALSE(stdfs::exists(planted));
  EXPECT_FALSE(fs.call("write-file", {{"path", staged.string()}, {"data", "not base64!"}}).ok);
  EXPECT_FALSE(fs.call("write-file", {{"path", staged.string()}}).ok);
  EXPECT_FALSE(fs.call("write-file", {{"path", staged.string()}, {"data", "aGk="}}, "viewer-1").ok);
  EXPECT_EQ(read_bytes(staged), "hi");
}

TEST_F(FsOperations, MalformedRequestsGetOneClearRejection) {
  PluginHarness fs(make_fs_plugin(services));
  const json bad_args[] = {json::object(), json{{"path", 3}}, json{{"path", nullptr}}, json{{"path", ""}},
                           json{{"path", "relative.txt"}}, json{{"path", json::array()}}};
  for (const auto& op : {"exists", "mkdir", "read-dir", "read-file", "read-text-file", "read-text-file-lines"}) {
    for (const auto& args : bad_args) {
      SCOPED_TRACE(std::string(op) + " " + args.dump());
      auto reply = fs.call(op, args);
      EXPECT_FALSE(reply.ok);
      EXPECT_FALSE(reply.value.get<std::string>().empty());
    }
  }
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
    auto reply = fs.call(op, {{"path", "/dev/zero"}});
    EXPECT_FALSE(reply.ok) << op;
    EXPECT_EQ(reply.value, "not a regular file: /dev/zero") << op;
  }
  stdfs::create_directories(data / "notes/sub");
  EXPECT_EQ(fs.call("read-text-file", {{"path", (data / "notes/sub").string()}}).value,
            "is a directory: " + (data / "notes/sub").string());
}

// read-file's reply is the file's base64 text, which reaches the page as one memory file of at most
// what the page's process holds (256 MiB): a file whose text would be longer (here 200 MiB, sparse)
// is refused before it is read, while read-file-into-page still takes it.
TEST_F(FsOperations, ReadFileRefusesAFileWhoseTextTheReplyCannotCarry) {
  PluginHarness fs(make_fs_plugin(services));
  const auto big = data / "big.bin";
  {
    std::ofstream out(big, std::ios::binary);
  }
  stdfs::resize_file(big, 200u << 20);
  ASSERT_TRUE(services.file_scope->allow_file(big.string()).ok());
  const auto reply = fs.call("read-file", {{"path", big.string()}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, "the file is too large to read: " + big.string());
  EXPECT_TRUE(fs::check_readable_file(big).ok());
}

// A granted path that keeps turning into other things (a link to a device or out of the scope, a
// FIFO, a folder, nothing) while the page keeps calling: every call gets one answer, the file's own
// content or a rejection, and nothing reached through a link comes back.
TEST_F(FsOperations, EveryOperationAnswersWhileItsPathKeepsChanging) {
  const std::string content = "granted content\n";
  const auto path = data / "notes/flip.md";
  ASSERT_TRUE(services.file_scope->allow_file(path.string()).ok());
  PluginHarness fs(make_fs_plugin(services));
  struct Row {
    const char* op;
    json expected;  // what a success answers; null: a value of its own kind
  } rows[] = {
      {"read-file", fs::base64_encode(content)}, {"read-text-file", content}, {"read-text-file-lines", nullptr},
      {"exists", nullptr}, {"read-dir", nullptr},
  };
  testing::FlippingPath flipping(path, {testing::regular_file(content), testing::link_to("/dev/zero"), testing::fifo(),
                                        testing::link_to(root / "outside/secret.txt"), testing::folder(),
                                        testing::link_to(root / "outside"), testing::missing()});
  for (int round = 0; round < 3000 || flipping.flips() < 100; ++round) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.op);
      const auto reply = fs.call(row.op, {{"path", path.string()}});
      ASSERT_NE(reply.value, "no reply");
      if (!reply.ok) {
        ASSERT_TRUE(reply.value.is_string());
        continue;
      }
      if (!row.expected.is_null()) {
        ASSERT_EQ(reply.value, row.expected);
      }
      if (std::string(row.op) == "exists") {
        ASSERT_TRUE(reply.value.is_boolean());
      }
      if (std::string(row.op) == "read-dir") {
        ASSERT_TRUE(reply.value.is_array());
        ASSERT_TRUE(reply.value.empty()) << reply.value.dump();  // never the outside folder's listing
      }
    }
  }
}

TEST_F(FsOperations, OnlyGrantedOperationsExist) {
  PluginHarness fs(make_fs_plugin(services));
  for (const auto& name : fs.names()) {
    SCOPED_TRACE(name);
    auto key = "fs:" + name;
    auto keys = authority::granted_keys();
    EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end());
  }
  EXPECT_FALSE(fs.has("write-text-file"));
  EXPECT_FALSE(fs.has("remove"));
}

}  // namespace
}  // namespace quelvo::plugins
