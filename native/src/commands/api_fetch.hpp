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
// Redirects are followed up to 10 in a row; proxies come from the environment; certificates are
// checked against the system's store.
//
// Outside input is bounded: only http and https URLs (also on every redirect), method and header
// texts are checked before anything is sent, and connecting, a stalled transfer and the body size
// have limits, each failing with its own text.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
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

// Checks the request before anything is sent: scheme, method token, header names and values.
Status validate_fetch_request(const FetchReq& req);

// Sends the request and reads the whole reply. Ends early, with an error, when `stop` is requested.
Result<FetchResp> api_fetch(const FetchReq& req, const FetchLimits& limits = {},
                            std::stop_token stop = {});

}  // namespace quelvo::commands
