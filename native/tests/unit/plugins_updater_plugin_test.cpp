// updater:check against a loopback HTTP server standing in for the release-manifest endpoint.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <map>
#include <memory>
#include <optional>

#include "framework/plugins/core/services.hpp"
#include "plugins_test_support.hpp"

namespace quelvo::plugins {
namespace {

using nlohmann::json;

// Answers each path from routes_, except the one path in endless_, which gets a body produced
// chunk by chunk. It has no thread of its own: requests are handled while check runs the main
// loop.
class ManifestServer {
 public:
  ManifestServer() : server_(soup_server_new(nullptr, nullptr), g_object_unref) {
    // A null path makes handle the default handler for all paths. The server keeps the raw this
    // pointer, which is why copying is deleted.
    soup_server_add_handler(server_.get(), nullptr, &ManifestServer::handle, this, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system pick a free port, so the address is known only after listening has
    // begun.
    soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
    if (error) g_error_free(error);
    GSList* uris = soup_server_get_uris(server_.get());
    if (uris) {
      gchar* text = g_uri_to_string(static_cast<GUri*>(uris->data));
      base_ = text;
      g_free(text);
      // The list and the GUri objects in it both belong to the caller, so both are freed; base_
      // already holds its own copy of the text.
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
  }

  // Disconnecting in the destructor body stops the server before routes_ and the other members it
  // reads are destroyed.
  ~ManifestServer() { soup_server_disconnect(server_.get()); }
  ManifestServer(const ManifestServer&) = delete;
  ManifestServer& operator=(const ManifestServer&) = delete;

  void serve(std::string path, int status, std::string body) { routes_[std::move(path)] = {status, std::move(body)}; }
  // `path` answers with an endless body in chunks of 64 KiB (up to a safety stop of 64 MiB).
  void serve_endless(std::string path) { endless_ = std::move(path); }
  // Counts bytes queued for sending, which can be more than the client has read.
  std::size_t endless_bytes_sent() const { return endless_sent_; }
  std::string url(const std::string& path) const { return base_.substr(0, base_.size() - 1) + path; }

 private:
  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<ManifestServer*>(data);
    if (path == self->endless_) return self->start_endless(message);
    auto route = self->routes_.find(path);
    // A path that was never registered gets 404; the "/missing.json" case relies on this.
    if (route == self->routes_.end()) return soup_server_message_set_status(message, 404, nullptr);
    soup_server_message_set_status(message, route->second.first, nullptr);
    soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, route->second.second.data(),
                                     route->second.second.size());
  }

  static constexpr std::size_t kChunk = 64 * 1024;
  static constexpr std::size_t kSafetyStop = 64 * 1024 * 1024;

  void start_endless(SoupServerMessage* message) {
    soup_server_message_set_status(message, 200, nullptr);
    // Chunked encoding sends no total length, so the client cannot refuse the body from its
    // headers.
    soup_message_headers_set_encoding(soup_server_message_get_response_headers(message), SOUP_ENCODING_CHUNKED);
    // Each chunk that has been written triggers next_chunk, which queues the following one. The
    // direct call below starts this cycle, since no chunk has been written yet.
    g_signal_connect(message, "wrote-chunk", G_CALLBACK(&ManifestServer::next_chunk), this);
    next_chunk(message, this);
  }

  static void next_chunk(SoupServerMessage* message, gpointer data) {
    auto* self = static_cast<ManifestServer*>(data);
    auto* body = soup_server_message_get_response_body(message);
    // After 1024 chunks of 64 KiB the body is completed, so a client that never stops reading
    // still gets an end and the test fails instead of running on.
    if (self->endless_sent_ >= kSafetyStop) return soup_message_body_complete(body);
    const std::string chunk(kChunk, ' ');
    soup_message_body_append(body, SOUP_MEMORY_COPY, chunk.data(), chunk.size());
    self->endless_sent_ += kChunk;
  }

  std::string endless_;
  std::size_t endless_sent_ = 0;
  std::unique_ptr<SoupServer, decltype(&g_object_unref)> server_;
  std::string base_;
  std::map<std::string, std::pair<int, std::string>> routes_;
};

// Calls updater:check with `endpoint` configured, running the main loop until it answers.
ipc::Reply check(const std::string& endpoint) {
  // Declared before the plugin and so destroyed after it, because setup receives a reference to
  // it.
  testing::FakeApp app;
  std::map<std::string, framework::Operation> ops;
  struct Registrar : framework::OperationRegistrar {
    std::map<std::string, framework::Operation>& ops;
    explicit Registrar(std::map<std::string, framework::Operation>& o) : ops(o) {}
    // Stores into the caller's map by reference, so the operation can be looked up after setup
    // returns.
    void add(std::string name, framework::Operation op) override { ops[name] = std::move(op); }
  } registrar(ops);
  auto plugin = make_updater_plugin();
  plugin->setup(app, json{{"endpoints", {endpoint}}, {"pubkey", "unused"}}, registrar);
  std::optional<ipc::Reply> reply;
  // The responder may run long after this call returns, so the loop below keeps reply alive and
  // blocks for events until it is set. The same loop serves the ManifestServer, so client and
  // server take turns on one thread.
  ops.at("check")(testing::request("plugin:updater|check", json::object()),
                  ipc::Responder([&reply](ipc::Reply r) { reply = std::move(r); }));
  while (!reply) g_main_context_iteration(nullptr, TRUE);
  return *reply;
}

TEST(UpdaterCheck, FetchesTheManifestAndReportsOnlyNewerReleases) {
  ManifestServer server;
  // Only the platforms member; each manifest below adds its own opening part and the final brace.
  const std::string build = R"("platforms":{"linux-x86_64":{"url":"https://x/y","signature":"s"}})";
  server.serve("/newer.json", 200, R"({"version":"2.4.1","notes":"fixes","pub_date":"2026-02-01",)" + build + "}");
  server.serve("/same.json", 200, R"({"version":"2.0.0",)" + build + "}");
  server.serve("/broken.json", 200, "{oops");
  server.serve("/down.json", 503, "{}");

  auto newer = check(server.url("/newer.json"));
  ASSERT_TRUE(newer.ok) << newer.value;
  // currentVersion comes from the identity in FakeApp, 2.0.0, which also makes "/same.json" no
  // update and its reply null.
  EXPECT_EQ(newer.value.dump(), R"({"currentVersion":"2.0.0","version":"2.4.1","date":"2026-02-01","body":"fixes"})");
  EXPECT_EQ(check(server.url("/same.json")).value, nullptr);

  // Three kinds of failure: status 200 with malformed JSON, status 503, and the 404 for an
  // unregistered path. Each must fail with the operation's prefix rather than pass as "no update".
  for (const char* path : {"/broken.json", "/down.json", "/missing.json"}) {
    SCOPED_TRACE(path);
    auto failed = check(server.url(path));
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.value.get<std::string>().starts_with("updater:check: ")) << failed.value;
  }
}

TEST(UpdaterCheck, StopsReadingAManifestAtTheSizeLimit) {
  ManifestServer server;
  // This 2 MiB body is complete before it is sent, so its length can be announced; the endless one
  // has to be caught while it is being read.
  server.serve("/announced.json", 200, std::string(2 * 1024 * 1024, ' '));
  server.serve_endless("/endless.json");

  for (const char* path : {"/announced.json", "/endless.json"}) {
    SCOPED_TRACE(path);
    auto refused = check(server.url(path));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "updater:check: the release manifest is too large");
  }
  // Far less than the server would have sent: the body was not read to its end.
  EXPECT_LT(server.endless_bytes_sent(), 8u * 1024 * 1024);
}

}  // namespace
}  // namespace quelvo::plugins
