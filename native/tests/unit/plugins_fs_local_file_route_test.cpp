/*
 * Tests the app-origin route through which a page's script fetches a local file. The fixture
 * builds a valid request and the access data. Tests then vary the path or one property of the
 * request and look at the decision, or serve the file and read its stream to the end. Path
 * decisions are held against the read-file operation, which shares the same file scope, so the two
 * ways in cannot drift apart unnoticed. The last test covers only which addresses count as the
 * route.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/authority/grant.hpp"
#include "framework/gobject_ptr.hpp"
#include "framework/plugins/fs/local_file_route.hpp"

#include "plugins_app_dirs_fixture.hpp"
#include "plugins_test_support.hpp"

namespace quelvo::plugins {
namespace {

using framework::GCharPtr;
using testing::PluginHarness;

constexpr const char* kOrigin = "quelvo-app://localhost";
const std::string kNotAllowed = authority::not_allowed_message("fs:read-file");

class LocalFileRoute : public AppDirsFixture {
 protected:
  // The scope is the fixture's own, so a grant made through services applies here and to the
  // plugin alike. The authority is built anew on each call from the granted tables.
  fs::LocalFileAccess access() const {
    return {std::make_shared<const authority::Authority>(authority::granted_tables(), kOrigin), services.file_scope,
            kOrigin, "io.quelvo.desktop"};
  }

  // A script's fetch from the main window's app page.
  static framework::SchemeRequest page_request(const std::string& path) {
    framework::SchemeRequest request;
    // With no reserved characters allowed, "/" becomes %2F and "&" becomes %26, so a path cannot
    // split into further query parts.
    GCharPtr escaped(g_uri_escape_string(path.c_str(), nullptr, FALSE));
    request.uri = std::string(kOrigin) + "/local-file?path=" + escaped.get();
    request.method = "GET";
    request.page_origin = kOrigin;
    request.window_label = "main";
    request.main_frame_uri = std::string(kOrigin) + "/documents?open=1";
    // Quelvo-Read-File has to stay first: the row without the header removes it by erasing the
    // first entry.
    request.headers = {{"Quelvo-Read-File", "1"}, {"Accept", "*/*"}};
    return request;
  }

  static std::string drain(GInputStream* stream) {
    std::string out;
    char buffer[65536];
    gssize got = 0;
    while ((got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0) out.append(buffer, got);
    // The loop ends on 0 at the end of the stream and on -1 for an error, so this tells a complete
    // read from a broken one.
    EXPECT_EQ(got, 0);
    return out;
  }
};

TEST_F(LocalFileRoute, PathsAreAdmittedExactlyWhenReadFileAdmitsThem) {
  ASSERT_TRUE(services.file_scope->allow_file((data / "notes/a.md").string()).ok());
  ASSERT_TRUE(services.file_scope->allow_file((data / "notes").string()).ok());
  ASSERT_TRUE(services.file_scope->allow_file((data / "notes/gone.md").string()).ok());
  ASSERT_TRUE(services.file_scope->allow_file("/dev/zero").ok());
  // The link sits inside a granted folder but points out of it, so its row shows that the target
  // counts, not only the place of the link.
  stdfs::create_symlink(root / "outside/secret.txt", data / "notes/link.md");

  struct Row {
    const char* what;
    stdfs::path path;
    int status;
  };
  const std::vector<Row> rows = {
      {"a granted file", data / "notes/a.md", 200},
      {"the granted file by a way through ..", data / "notes/../notes/a.md", 200},
      {"outside every scope", root / "outside/secret.txt", 403},
      {"in the app data folder, which only text reads may see", data / "bad.txt", 403},
      {"through a symlinked folder leading out", data / "out/secret.txt", 403},
      {"a symlink leading out", data / "notes/link.md", 403},
      {"a granted folder", data / "notes", 403},
      {"a granted file that does not exist", data / "notes/gone.md", 404},
      {"a granted device", "/dev/zero", 403},
      {"a relative path", "notes/a.md", 403},
  };
  PluginHarness fs(make_fs_plugin(services));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto decision = fs::decide_local_file_read(page_request(row.path.string()), access());
    EXPECT_EQ(decision.status, row.status) << decision.message;
    const auto read = fs.call("read-file", {{"path", row.path.string()}});
    // The route may neither admit more nor less than read-file.
    EXPECT_EQ(decision.admitted(), read.ok);
    if (decision.admitted()) {
      // Both admitted rows must name the same file, so the way through ".." has to come out as the
      // plain path.
      EXPECT_EQ(decision.file, data / "notes/a.md");
    } else {
      // The text matches for 404 as well as 403; only the status tells a missing file from a
      // forbidden one.
      EXPECT_EQ(decision.message, read.value.get<std::string>());
    }
  }
}

TEST_F(LocalFileRoute, OnlyScriptsOfTheAppPagesInGrantedWindowsMayRead) {
  // The file is granted, so a refusal below comes from the request and not from the path.
  const auto file = (data / "notes/a.md").string();
  ASSERT_TRUE(services.file_scope->allow_file(file).ok());
  struct Row {
    const char* what;
    void (*change)(framework::SchemeRequest&);
    int status;
  };
  const Row rows[] = {
      {"the app page", [](framework::SchemeRequest&) {}, 200},
      {"the app origin named as Origin", [](framework::SchemeRequest& r) { r.headers.emplace_back("origin", kOrigin); },
       200},
      {"a foreign page in the window", [](framework::SchemeRequest& r) { r.main_frame_uri = "https://evil.example/"; },
       403},
      {"a page on a look-alike host",
       [](framework::SchemeRequest& r) { r.main_frame_uri = "quelvo-app://localhost.evil/"; }, 403},
      {"a webview with no page yet", [](framework::SchemeRequest& r) { r.main_frame_uri.clear(); }, 403},
      {"no window of the application", [](framework::SchemeRequest& r) { r.window_label.clear(); }, 403},
      {"a window without the grant", [](framework::SchemeRequest& r) { r.window_label = "viewer-1"; }, 403},
      {"a sandboxed frame (opaque Origin)", [](framework::SchemeRequest& r) { r.headers.emplace_back("Origin", "null"); },
       403},
      {"a foreign frame", [](framework::SchemeRequest& r) { r.headers.emplace_back("Origin", "https://evil.example"); },
       403},
      {"an element load or a navigation (no header)", [](framework::SchemeRequest& r) { r.headers.erase(r.headers.begin()); },
       403},
      {"a POST", [](framework::SchemeRequest& r) { r.method = "POST"; }, 405},
      {"no path", [](framework::SchemeRequest& r) { r.uri = std::string(kOrigin) + "/local-file"; }, 400},
      {"two paths", [](framework::SchemeRequest& r) { r.uri += "&path=%2Fetc%2Fpasswd"; }, 400},
      {"an escaped NUL", [](framework::SchemeRequest& r) { r.uri += "%00"; }, 400},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row changes a fresh valid request, so one row's change cannot cause the next row's
    // refusal.
    auto request = page_request(file);
    row.change(request);
    const auto decision = fs::decide_local_file_read(request, access());
    EXPECT_EQ(decision.status, row.status) << decision.message;
    // Refusals with 403 share one text here, whichever property was wrong.
    if (row.status == 403) {
      EXPECT_EQ(decision.message, kNotAllowed);
    }
  }
}

TEST_F(LocalFileRoute, StreamsTheFileAndAnswersRefusalsWithTheirText) {
  // 196625 bytes need at least four reads of 65536. The pattern repeats every 251 bytes and 65536
  // leaves 25 over, so the pieces start at different points in it and a swapped or repeated piece
  // would show.
  std::string bytes(3 * 65536 + 17, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) % 251);
  const auto file = cache / "convert/big.pdf";
  stdfs::create_directories(file.parent_path());
  write(file, bytes);
  ASSERT_TRUE(services.file_scope->allow_file(file.string()).ok());

  auto response = fs::serve_local_file(page_request(file.string()), access());
  EXPECT_EQ(response.status, 200);
  ASSERT_TRUE(response.stream);
  EXPECT_EQ(response.stream_size, static_cast<std::int64_t>(bytes.size()));
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(drain(response.stream.get()), bytes);
  // The page sizes its array from the length; no other origin may read the bytes.
  std::string length;
  for (const auto& [name, value] : response.headers) {
    EXPECT_NE(name, "Access-Control-Allow-Origin");
    if (name == "Content-Length") length = value;
  }
  EXPECT_EQ(length, std::to_string(bytes.size()));

  // A file that grows while the page reads it: never a byte past the length announced, and an
  // error instead of the end.
  auto growing = fs::serve_local_file(page_request(file.string()), access());
  ASSERT_TRUE(growing.stream);
  char piece[8192];
  // One piece is read before the file grows, so the length is already announced and the stream is
  // in use.
  ASSERT_EQ(g_input_stream_read(growing.stream.get(), piece, sizeof piece, nullptr, nullptr), gssize{sizeof piece});
  stdfs::resize_file(file, bytes.size() * 40);
  GError* raw = nullptr;
  std::size_t more = 0;
  gssize got = 0;
  while ((got = g_input_stream_read(growing.stream.get(), piece, sizeof piece, nullptr, &raw)) > 0) more += got;
  framework::GErrorPtr error(raw);
  // With 8192 bytes already read, at most 188433 more may come, although the file now holds
  // 7865000.
  EXPECT_LE(sizeof piece + more, bytes.size());
  // An end of 0 would look like a complete file. This check also has to come before the message is
  // read, since without a failure there is no error object.
  ASSERT_EQ(got, -1);
  EXPECT_STREQ(error->message, "the file changed while it was read");

  const auto secret = (root / "outside/secret.txt").string();
  auto refused = fs::serve_local_file(page_request(secret), access());
  EXPECT_EQ(refused.status, 403);
  EXPECT_FALSE(refused.stream);
  // A refusal carries its text as the body and has no stream.
  EXPECT_EQ(std::string(refused.body.begin(), refused.body.end()), "forbidden path: " + secret);
}

// The route name must end at the end of the address, at "?" or at "#", and must follow the origin
// directly. An address without a path still counts as the route, so that decide_local_file_read
// can answer it with 400.
TEST(LocalFileRequest, OnlyTheRouteOfTheAppOriginIsOne) {
  const std::pair<const char*, bool> rows[] = {
      {"quelvo-app://localhost/local-file?path=%2Fx", true},
      {"quelvo-app://localhost/local-file", true},
      {"quelvo-app://localhost/local-file#x", true},
      {"quelvo-app://localhost/local-files?path=%2Fx", false},
      {"quelvo-app://localhost/assets/local-file?path=%2Fx", false},
      {"quelvo-app://localhost.evil/local-file?path=%2Fx", false},
      {"quelvo-app://localhost/", false},
  };
  for (const auto& [uri, expected] : rows) EXPECT_EQ(fs::is_local_file_request(uri, kOrigin), expected) << uri;
}

}  // namespace
}  // namespace quelvo::plugins
