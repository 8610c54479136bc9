/*
 * Drives api_fetch, FetchEngine and the command dispatcher against an HTTP server set up in the
 * test, so that what went over the wire can be checked. A JSON value goes through
 * fetch_request_from_json to a FetchReq and on to api_fetch, which gives either a status with a
 * body or an error text. The /echo and /moved paths answer with the request as it was received,
 * which is why several tests read the reply body as a request. Others count the server's
 * connections to show that nothing more was sent.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "commands/api_fetch.hpp"
#include "commands/command_dispatcher.hpp"
#include "commands_test_support.hpp"
#include "http_test_server.hpp"

namespace quelvo::commands {
namespace {

using nlohmann::json;
using testing::HttpTestServer;

// A reader error is recorded with EXPECT and a default FetchReq returned, because the ASSERT
// macros cannot be used in a function that returns a value. The test goes on after such a failure.
FetchReq parsed(const json& req) {
  auto result = fetch_request_from_json(req);
  EXPECT_TRUE(result) << req.dump() << ": " << (result ? "" : result.error());
  return result ? result.value() : FetchReq{};
}

// The + 2 keeps the line end of the last header, so a search for "\r\nname: value\r\n" finds a
// header in last place too. Both helpers need a blank line in raw.
std::string head_of(const std::string& raw) { return raw.substr(0, raw.find("\r\n\r\n") + 2); }
std::string body_of(const std::string& raw) { return raw.substr(raw.find("\r\n\r\n") + 4); }

TEST(ApiFetch, RequestsReachTheServerAsDescribed) {
  HttpTestServer server;
  const std::string url = server.url("/echo");
  struct Case {
    const char* name;
    json req;
    std::string request_line;
    std::vector<std::string> present;
    std::vector<std::string> absent;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"url alone", json{{"url", url}}, "GET /echo HTTP/1.1",
       {"\r\nAccept: */*\r\n"},
       {"user-agent", "accept-encoding", "cookie", "content-type", "expect"},
       ""},
      {"array with three nulls", json::array({url, nullptr, nullptr, nullptr}), "GET /echo HTTP/1.1",
       {"\r\nAccept: */*\r\n"}, {"user-agent", "content-type"}, ""},
      {"method keeps its case", json{{"url", url}, {"method", "delete"}}, "delete /echo HTTP/1.1", {}, {}, ""},
      {"any token is a method", json{{"url", url}, {"method", "PURGE"}}, "PURGE /echo HTTP/1.1", {}, {}, ""},
      {"header names in lower case, Accept replaced",
       json{{"url", url}, {"headers", {{"X-Trace-Id", "abc"}, {"Accept", "text/plain"}}}}, "GET /echo HTTP/1.1",
       {"\r\nx-trace-id: abc\r\n", "\r\naccept: text/plain\r\n"}, {"*/*"}, ""},
      {"body as UTF-8 with no content type of its own",
       json{{"url", url}, {"method", "POST"}, {"body", "h\u00e9llo"}}, "POST /echo HTTP/1.1",
       {"\r\nContent-Length: 6\r\n"}, {"content-type", "expect"}, "h\u00e9llo"},
      {"content type only from the headers",
       json{{"url", url}, {"method", "PUT"}, {"headers", {{"Content-Type", "application/json"}}}, {"body", "{}"}},
       "PUT /echo HTTP/1.1", {"\r\ncontent-type: application/json\r\n"}, {}, "{}"},
      {"array form with every element", json::array({url, "PATCH", {{"a", "1"}}, "x"}), "PATCH /echo HTTP/1.1",
       {"\r\na: 1\r\n"}, {}, "x"},
      {"empty header value", json{{"url", url}, {"headers", {{"X-Empty", ""}}}}, "GET /echo HTTP/1.1",
       {"\r\nx-empty:"}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto resp = api_fetch(parsed(c.req));
    ASSERT_TRUE(resp) << resp.error();
    EXPECT_EQ(resp.value().status, 200);
    const std::string head = head_of(resp.value().body);
    // Absent names are looked for in a lower-case copy, so they are caught in any spelling.
    // Present ones are looked for in the untouched head, where their case is part of the check.
    std::string lower_head = head;
    // tolower is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast to unsigned char.
    for (auto& ch : lower_head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(head.substr(0, head.find("\r\n")), c.request_line);
    for (const auto& text : c.present) EXPECT_NE(head.find(text), std::string::npos) << text << " in\n" << head;
    for (const auto& text : c.absent) EXPECT_EQ(lower_head.find(text), std::string::npos) << text << " in\n" << head;
    EXPECT_EQ(body_of(resp.value().body), c.body);
  }
}

TEST(ApiFetch, EveryStatusIsAnAnswerAndBodiesAreDecodedLossily) {
  HttpTestServer server;
  // 404 and 500 must come back as results with their bodies; an error is kept for requests that
  // got no usable answer.
  for (int status : {201, 404, 500}) {
    auto resp = api_fetch(parsed(json{{"url", server.url("/status/" + std::to_string(status))}}));
    ASSERT_TRUE(resp) << resp.error();
    EXPECT_EQ(resp.value().status, status);
    EXPECT_EQ(resp.value().body, "status " + std::to_string(status));
  }
  // Bytes that are not valid UTF-8 become U+FFFD and do not fail the request.
  auto bad = api_fetch(parsed(json{{"url", server.url("/bad-utf8")}}));
  ASSERT_TRUE(bad) << bad.error();
  EXPECT_EQ(bad.value().body, "a\uFFFDb\uFFFD");
  // A plain nlohmann::json object sorts its keys and would put body first, so this text also fixes
  // the insertion order that to_json keeps.
  EXPECT_EQ(to_json(FetchResp{404, "x"}).dump(), R"({"status":404,"body":"x"})");
}

TEST(ApiFetch, FollowsTenRedirectsAndOnlyToHttp) {
  HttpTestServer server;
  auto ten = api_fetch(parsed(json{{"url", server.url("/redirect/10")}}));
  ASSERT_TRUE(ten) << ten.error();
  EXPECT_EQ(ten.value().body, "arrived");

  auto eleven = api_fetch(parsed(json{{"url", server.url("/redirect/11")}}));
  ASSERT_FALSE(eleven);
  EXPECT_NE(eleven.error().find("redirect"), std::string::npos) << eleven.error();

  // A failed ftp attempt would give an error as well, so the error alone proves little. The count,
  // up by exactly one, shows that only the first request connected.
  const int before = server.connections();
  auto ftp = api_fetch(parsed(json{{"url", server.url("/to-ftp")}}));
  ASSERT_FALSE(ftp);
  EXPECT_EQ(server.connections(), before + 1) << "the ftp: redirect must not be followed";
}

TEST(ApiFetch, RedirectsChangeMethodAndBodyAsHttpSays) {
  HttpTestServer server;
  struct Case {
    int status;
    const char* method;
    const char* then_method;  // the request the redirect leads to
    bool keeps_body;
  };
  // 303 turns PUT into GET as well, 301 and 302 do so only for POST, and 307 and 308 keep both
  // method and body.
  const Case cases[] = {
      {301, "GET", "GET", false},   {301, "POST", "GET", false}, {301, "PUT", "PUT", true},
      {302, "GET", "GET", false},   {302, "POST", "GET", false}, {302, "PUT", "PUT", true},
      {303, "GET", "GET", false},   {303, "POST", "GET", false}, {303, "PUT", "GET", false},
      {307, "GET", "GET", false},   {307, "POST", "POST", true}, {307, "PUT", "PUT", true},
      {308, "GET", "GET", false},   {308, "POST", "POST", true}, {308, "PUT", "PUT", true},
  };
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.status) + " after " + c.method;
    SCOPED_TRACE(name);
    json req{{"url", server.url("/moved/" + std::to_string(c.status))},
             {"method", c.method},
             {"headers", {{"Content-Type", "text/plain"}, {"X-Kept", "1"}}}};
    if (std::string(c.method) != "GET") req["body"] = "payload";
    auto resp = api_fetch(parsed(req));
    ASSERT_TRUE(resp) << resp.error();
    EXPECT_EQ(resp.value().status, 200);
    const std::string head = head_of(resp.value().body);
    EXPECT_EQ(head.substr(0, head.find(' ')), c.then_method);
    // A header that does not describe the body survives every redirect, even where the body is
    // dropped.
    EXPECT_NE(head.find("\r\nx-kept: 1\r\n"), std::string::npos) << head;
    if (c.keeps_body) {
      EXPECT_EQ(body_of(resp.value().body), "payload");
      EXPECT_NE(head.find("\r\nContent-Length: 7\r\n"), std::string::npos) << head;
      EXPECT_NE(head.find("\r\ncontent-type: text/plain\r\n"), std::string::npos) << head;
    } else {
      EXPECT_EQ(body_of(resp.value().body), "");
      EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
      // When a POST or PUT loses its body, its content type must go with it. A GET had no body to
      // lose, so nothing is expected of the content type it was given.
      if (std::string(c.method) != "GET") {
        EXPECT_EQ(head.find("content-type"), std::string::npos) << head;
      }
    }
  }
}

TEST(ApiFetch, CredentialsStayWithTheFirstOrigin) {
  HttpTestServer server;
  const json headers{{"Authorization", "Bearer t"}, {"Cookie", "c=1"}, {"X-Other", "o"}};
  auto same = api_fetch(parsed(json{{"url", server.url("/moved/307")}, {"headers", headers}}));
  ASSERT_TRUE(same) << same.error();
  EXPECT_NE(same.value().body.find("authorization: Bearer t"), std::string::npos);
  // The same headers now go through a redirect to another origin: the two credentials must be
  // gone, while x-other shows that the rest are still passed on. Lower-case searches are enough
  // because the caller's header names are sent in lower case.
  auto away = api_fetch(parsed(json{{"url", server.url("/moved-away/307")}, {"headers", headers}}));
  ASSERT_TRUE(away) << away.error();
  EXPECT_EQ(away.value().body.find("authorization"), std::string::npos) << away.value().body;
  EXPECT_EQ(away.value().body.find("cookie"), std::string::npos) << away.value().body;
  EXPECT_NE(away.value().body.find("x-other: o"), std::string::npos) << away.value().body;
}

TEST(ApiFetch, BadInputIsRefusedBeforeAnythingIsSent) {
  HttpTestServer server;
  const std::string url = server.url("/echo");
  struct Case {
    json req;
    std::string error_part;
  };
  // These rows pass the JSON reader and are refused by api_fetch itself. Line breaks in a method
  // or header value would otherwise start a header of their own. Strings with a NUL are built with
  // an explicit length, as the constructor from a plain literal would stop at the NUL; the URL
  // tail counts 17 bytes with it.
  const std::vector<Case> cases = {
      {json{{"url", url}, {"method", ""}}, "invalid HTTP method"},
      {json{{"url", url}, {"method", "GE T"}}, "invalid HTTP method"},
      {json{{"url", url}, {"method", "GET\r\nX-Injected: 1"}}, "invalid HTTP method"},
      {json{{"url", url}, {"headers", {{"bad name", "v"}}}}, "invalid HTTP header name"},
      {json{{"url", url}, {"headers", {{"x:y", "v"}}}}, "invalid HTTP header name"},
      {json{{"url", url}, {"headers", {{"x-a", "v\r\nX-Injected: 1"}}}}, "invalid HTTP header value"},
      {json{{"url", url}, {"headers", {{"x-a", std::string("v\0w", 3)}}}}, "invalid HTTP header value"},
      {json{{"url", "ftp://127.0.0.1:" + std::to_string(server.port()) + "/"}}, "unsupported URL scheme"},
      {json{{"url", "file:///etc/passwd"}}, "unsupported URL scheme"},
      {json{{"url", "not a url"}}, "invalid URL"},
      // A NUL would end the URL where libcurl reads it: "http://127.0.0.1:port" alone.
      {json{{"url", url.substr(0, url.find("/echo")) + std::string("\0.evil.example/ok", 17)}}, "invalid URL"},
      {json{{"url", ""}}, "invalid URL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.req.dump());
    auto resp = api_fetch(parsed(c.req));
    ASSERT_FALSE(resp);
    EXPECT_NE(resp.error().find(c.error_part), std::string::npos) << resp.error();
  }
  // The ftp row names this server's own port, so even an attempt to connect there would show up in
  // the count.
  EXPECT_EQ(server.connections(), 0);
}

TEST(ApiFetch, MalformedReqIsNamedByTheReader) {
  // Only the reader runs here, so no server is needed. The array form must have exactly four
  // elements, with null for what is left out: three and five are both refused.
  const std::vector<std::pair<json, std::string>> cases = {
      {json("https://example.invalid/"), "invalid type: a string, expected an object or an array of 4 elements"},
      {json(nullptr), "invalid type: null"},
      {json::array({"https://example.invalid/", nullptr, nullptr}), "invalid length 3"},
      {json::array({"https://example.invalid/", nullptr, nullptr, nullptr, nullptr}), "invalid length 5"},
      {json::object(), "missing field `url`"},
      {json{{"url", 7}}, "invalid type for field `url`: a number"},
      {json{{"url", "https://x.invalid/"}, {"headers", {{"n", 1}}}}, "invalid type for header `n`: a number"},
      {json{{"url", "https://x.invalid/"}, {"headers", "a: b"}}, "invalid type for field `headers`"},
      {json{{"url", "https://x.invalid/"}, {"body", false}}, "invalid type for field `body`: a boolean"},
  };
  for (const auto& [req, part] : cases) {
    auto result = fetch_request_from_json(req);
    ASSERT_FALSE(result) << req.dump();
    EXPECT_NE(result.error().find(part), std::string::npos) << result.error();
  }
  // A null method counts as left out and gives GET, and the unknown field "extra" is ignored.
  auto nulls = fetch_request_from_json(json{{"url", "https://x.invalid/"}, {"method", nullptr}, {"extra", 1}});
  ASSERT_TRUE(nulls);
  EXPECT_EQ(nulls.value().method, "GET");
  EXPECT_FALSE(nulls.value().body);
}

TEST(ApiFetch, LimitsEndStalledAndOversizedReplies) {
  HttpTestServer server;
  FetchLimits limits;
  limits.stall_timeout = std::chrono::seconds(1);
  // The size limit is inclusive: a body of 1000 bytes passes below, one of 5000 fails.
  limits.max_body_bytes = 1000;

  auto stalled = api_fetch(parsed(json{{"url", server.url("/stall")}}), limits);
  ASSERT_FALSE(stalled);
  EXPECT_NE(stalled.error().find("stall limit 1 s"), std::string::npos) << stalled.error();

  auto big = api_fetch(parsed(json{{"url", server.url("/big/5000")}}), limits);
  ASSERT_FALSE(big);
  EXPECT_NE(big.error().find("larger than 1000 bytes"), std::string::npos) << big.error();

  auto fits = api_fetch(parsed(json{{"url", server.url("/big/1000")}}), limits);
  ASSERT_TRUE(fits) << fits.error();
  EXPECT_EQ(fits.value().body.size(), 1000u);
}

TEST(ApiFetch, AStopRequestEndsAWaitingTransfer) {
  HttpTestServer server;
  std::stop_source stop;
  std::thread stopper([&] {
    // The pause lets the transfer get under way, so the stop is meant to reach a request that is
    // already waiting for its reply.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.request_stop();
  });
  auto resp = api_fetch(parsed(json{{"url", server.url("/stall")}}), FetchLimits{}, stop.get_token());
  // The join has to come before the ASSERT, which returns from the test on failure: destroying a
  // thread that is still joinable ends the whole process.
  stopper.join();
  ASSERT_FALSE(resp);
  EXPECT_NE(resp.error().find("cancelled"), std::string::npos) << resp.error();
}

TEST(FetchEngine, ATricklingServerHoldsUpNoOtherRequestAndTheEndIsPrompt) {
  HttpTestServer server;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> outcomes;
  // Shared by all four requests and guarded by the mutex, since the callbacks may run while the
  // test thread reads outcomes. Results are kept in order of arrival, which the checks below rely
  // on.
  auto record = [&](Result<FetchResp> r) {
    std::lock_guard lock(mutex);
    outcomes.push_back(r ? r.value().body : "failed: " + r.error());
    changed.notify_all();
  };
  // Declared after the mutex, the condition variable and the list that record refers to, so on an
  // early return the engine is destroyed first. The pointer lets the test end the engine at a
  // moment it chooses.
  auto engine = std::make_unique<FetchEngine>();
  for (int i = 0; i < 3; ++i) engine->start(parsed(json{{"url", server.url("/trickle")}}), record);
  engine->start(parsed(json{{"url", server.url("/status/201")}}), record);
  {
    // The inner block gives up the lock before the engine is reset; record needs it for the
    // cancelled requests, and holding it would block them.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes.front(), "status 201") << "the quick request answers while three trickle";
  }
  engine.reset();  // the trickling ones are cancelled, not waited for
  std::lock_guard lock(mutex);
  // There is no wait here: once the engine is destroyed, each request must have had its callback,
  // the one quick answer and three cancellations.
  ASSERT_EQ(outcomes.size(), 4u);
  for (size_t i = 1; i < outcomes.size(); ++i) EXPECT_NE(outcomes[i].find("was cancelled"), std::string::npos);
}

TEST(ApiFetchDispatch, RequestsRunSideBySideAndKeyErrorsNameTheCommand) {
  HttpTestServer server;
  auto handler = make_command_dispatcher({nullptr, {}, "quelvo-app://localhost", nullptr});
  testing::ReplyLog log;
  // More than any fixed pool of threads would hold: every one waits until all are open at once.
  const int parallel = 9;
  for (int i = 0; i < parallel; ++i)
    handler(testing::request("api_fetch", json{{"req", {{"url", server.url("/gate/3")}}}}), log.responder());
  // This request fails in the argument reader and never reaches a server. Its tag tells its reply
  // from the others, whose order of arrival is not fixed.
  handler(testing::request("api_fetch", json{{"req", "https://example.invalid/"}}), log.responder("bad"));
  auto replies = log.wait_for(parallel + 1);
  ASSERT_EQ(replies.size(), static_cast<size_t>(parallel + 1));
  int together = 0;
  for (const auto& entry : replies) {
    if (entry.tag == "bad") {
      EXPECT_FALSE(entry.reply.ok);
      // The dispatcher puts the command and argument names in front of the reader's own text.
      EXPECT_EQ(entry.reply.value,
                "invalid arguments for command api_fetch: argument req: invalid type: a string, expected an "
                "object or an array of 4 elements");
      continue;
    }
    ASSERT_TRUE(entry.reply.ok) << entry.reply.value.dump();
    // The first 14 characters run up to the comma after 200, so status must also come before body
    // in the reply.
    EXPECT_EQ(entry.reply.value.dump().substr(0, 14), R"({"status":200,)");
    if (entry.reply.value["body"] == "together") ++together;
  }
  // All nine must report "together"; requests run one after another would not have been open at
  // the same time.
  EXPECT_EQ(together, parallel);
}

}  // namespace
}  // namespace quelvo::commands
