#pragma once
// api_fetch: one HTTP request made from native code on the page's behalf.
//
// The page describes the request as `req`, either {"url", "method"?, "headers"?, "body"?} or the
// array [url, method|null, headers|null, body|null]; the reply is {"status", "body"} with the
// final status (any class) and the body decoded as UTF-8 with U+FFFD for invalid sequences.
//
// The request goes out as given: the method token keeps its letter case, header names are sent
// in lower case and appended (never merged), the body carries no content type of its own, Accept
// is "*/*" unless the page sets one, and there is no User-Agent, Accept-Encoding or cookie.
// Redirects are followed up to 10 in a row, as HTTP says: after 303 (and after 301 or 302 of a
// POST) the next request is a GET without a body; 307 and 308 (and 301 or 302 of any other
// method) keep method and body. Credentials and cookies the page set go to the first origin
// only. Proxies come from the environment; certificates are checked against the system's store.
//
// Every request in flight is one transfer of a FetchEngine: one thread drives them all, so any
// number wait side by side and a slow or trickling server holds up no other request.
//
// Outside input is bounded: only http and https URLs (also on every redirect), method and header
// texts are checked before anything is sent, and connecting, a stalled transfer and the body size
// have limits, each failing with its own text.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/result.hpp"

namespace quelvo::commands {

struct FetchReq {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;  // in the order the page gave them
  std::optional<std::string> body;
};

struct FetchResp {
  std::uint16_t status = 0;
  std::string body;
};

struct FetchLimits {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
  // A transfer that moves no byte for this long is ended.
  std::chrono::milliseconds stall_timeout{std::chrono::seconds(120)};
  std::size_t max_body_bytes = 256u << 20;
};

// Reads `req` in either form; the error is the reason text of an invalid-arguments rejection.
Result<FetchReq> fetch_request_from_json(const nlohmann::json& req);

// {"status": …, "body": …}, keys in that order.
nlohmann::ordered_json to_json(const FetchResp& resp);

// An HTTP method token (letters, digits and !#$%&'*+-.^_`|~), letter case kept.
bool is_http_token(std::string_view text);

// Checks the request before anything is sent: a URL that parses whole (no NUL inside it) with
// scheme http or https, the method token, header names and values.
Status validate_fetch_request(const FetchReq& req);

// The statuses whose Location is followed.
bool is_followed_redirect(long status);

// The request that follows `previous` after a redirect with `status` to `location` (absolute):
// method and body as HTTP says (see above), the body's own headers dropped with the body, and
// the page's credentials and cookies dropped when the origin changes.
FetchReq redirected_request(const FetchReq& previous, long status, std::string location);

// Runs any number of requests side by side on one thread of its own (libcurl's multi interface).
// Each request ends with exactly one call of its `done`, on that thread: the final reply with
// its body's bytes as received (not yet decoded), or the failure text. Destroying the engine
// ends every request still running with a "cancelled" failure and returns at once.
class FetchEngine {
 public:
  using Done = std::function<void(Result<FetchResp>)>;

  explicit FetchEngine(FetchLimits limits = {});
  ~FetchEngine();
  FetchEngine(const FetchEngine&) = delete;
  FetchEngine& operator=(const FetchEngine&) = delete;

  // `stop` ends this request early (with a "cancelled" failure) when it is requested.
  void start(FetchReq req, Done done, std::stop_token stop = {});

 private:
  struct Loop;
  std::unique_ptr<Loop> loop_;
  std::thread thread_;  // last: starts after the loop it runs exists
};

// The reply as the page receives it: the body decoded as UTF-8 (U+FFFD for invalid sequences).
FetchResp decoded_reply(FetchResp raw);

// One request, waited for: its own engine, the whole reply, the body decoded. Ends early, with
// an error, when `stop` is requested.
Result<FetchResp> api_fetch(const FetchReq& req, const FetchLimits& limits = {},
                            std::stop_token stop = {});

}  // namespace quelvo::commands
