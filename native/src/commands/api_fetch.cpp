#include "commands/api_fetch.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "commands/lossy_utf8.hpp"
#include "framework/gobject_ptr.hpp"
#include "framework/ipc_args.hpp"

namespace quelvo::commands {

namespace {

using framework::CurlEasyPtr;
using framework::CurlSlistPtr;
using framework::CurlUrlPtr;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Result<std::optional<std::string>> optional_string(const nlohmann::json& value, std::string_view field) {
  if (value.is_null()) return std::optional<std::string>{};
  if (!value.is_string())
    return Error{"invalid type for field `" + std::string(field) + "`: " + std::string(ipc::json_kind(value)) +
                 ", expected a string"};
  return std::optional<std::string>(value.get<std::string>());
}

Result<std::vector<std::pair<std::string, std::string>>> header_list(const nlohmann::json& value) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (value.is_null()) return headers;
  if (!value.is_object())
    return Error{"invalid type for field `headers`: " + std::string(ipc::json_kind(value)) + ", expected an object"};
  for (const auto& [name, entry] : value.items()) {
    if (!entry.is_string())
      return Error{"invalid type for header `" + name + "`: " + std::string(ipc::json_kind(entry)) +
                   ", expected a string"};
    headers.emplace_back(name, entry.get<std::string>());
  }
  return headers;
}

Result<FetchReq> from_fields(const nlohmann::json& url, const nlohmann::json& method,
                             const nlohmann::json& headers, const nlohmann::json& body) {
  FetchReq req;
  if (url.is_null()) return Error{"missing field `url`"};
  req.url = QUELVO_TRY(optional_string(url, "url")).value_or(std::string());  // not null: present
  req.method = QUELVO_TRY(optional_string(method, "method")).value_or(req.method);
  req.headers = QUELVO_TRY(header_list(headers));
  req.body = QUELVO_TRY(optional_string(body, "body"));
  return req;
}

const nlohmann::json& member_or_null(const nlohmann::json& object, const char* key) {
  static const nlohmann::json null_value;
  auto found = object.find(key);
  return found == object.end() ? null_value : *found;
}

bool has_forbidden_byte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool has_header(const FetchReq& req, std::string_view name) {
  return std::any_of(req.headers.begin(), req.headers.end(),
                     [&](const auto& h) { return lower(h.first) == name; });
}

struct Transfer {
  std::string body;
  std::size_t max_body_bytes;
  bool too_large = false;
  std::stop_token stop;
  bool stopped = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (transfer.body.size() + n > transfer.max_body_bytes) {
    transfer.too_large = true;
    return 0;  // ends the transfer with a write error
  }
  transfer.body.append(data, n);
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.stop.stop_requested()) {
    transfer.stopped = true;
    return 1;  // aborts the transfer
  }
  return 0;
}

std::string seconds_text(std::chrono::milliseconds ms) {
  const auto count = ms.count();
  if (count % 1000 == 0) return std::to_string(count / 1000) + " s";
  return std::to_string(count) + " ms";
}

std::string failure_text(CURLcode code, const char* detail, const Transfer& transfer, const FetchReq& req,
                         const FetchLimits& limits) {
  if (transfer.too_large)
    return "the response body of " + req.url + " is larger than " + std::to_string(limits.max_body_bytes) +
           " bytes";
  if (transfer.stopped) return "the request to " + req.url + " was cancelled";
  std::string text = detail && *detail ? detail : curl_easy_strerror(code);
  if (code == CURLE_OPERATION_TIMEDOUT)
    text += " (connect limit " + seconds_text(limits.connect_timeout) + ", stall limit " +
            seconds_text(limits.stall_timeout) + ")";
  if (text.find(req.url) == std::string::npos) text += ": " + req.url;
  return text;
}

}  // namespace

bool is_http_token(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

Result<FetchReq> fetch_request_from_json(const nlohmann::json& req) {
  if (req.is_object())
    return from_fields(member_or_null(req, "url"), member_or_null(req, "method"), member_or_null(req, "headers"),
                       member_or_null(req, "body"));
  if (req.is_array()) {
    if (req.size() != 4)
      return Error{"invalid length " + std::to_string(req.size()) + ", expected an array of 4 elements"};
    if (!req[0].is_string())
      return Error{"invalid type for element 0 (`url`): " + std::string(ipc::json_kind(req[0])) + ", expected a string"};
    return from_fields(req[0], req[1], req[2], req[3]);
  }
  return Error{"invalid type: " + std::string(ipc::json_kind(req)) + ", expected an object or an array of 4 elements"};
}

nlohmann::ordered_json to_json(const FetchResp& resp) {
  nlohmann::ordered_json out;
  out["status"] = resp.status;
  out["body"] = resp.body;
  return out;
}

Status validate_fetch_request(const FetchReq& req) {
  if (!is_http_token(req.method)) return Error{"invalid HTTP method: \"" + req.method + "\""};
  for (const auto& [name, value] : req.headers) {
    if (!is_http_token(name)) return Error{"invalid HTTP header name: \"" + name + "\""};
    if (has_forbidden_byte(value)) return Error{"invalid HTTP header value for \"" + name + "\""};
  }
  init_curl_once();
  CurlUrlPtr url(curl_url());
  if (!url) return Error{"out of memory"};
  if (CURLUcode parsed = curl_url_set(url.get(), CURLUPART_URL, req.url.c_str(), 0); parsed != CURLUE_OK)
    return Error{std::string("invalid URL: ") + curl_url_strerror(parsed) + ": " + req.url};
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return Error{"invalid URL: " + req.url};
  const std::string scheme_text = lower(scheme);
  curl_free(scheme);
  if (scheme_text != "http" && scheme_text != "https")
    return Error{"unsupported URL scheme \"" + scheme_text + "\" (only http and https): " + req.url};
  return ok_status();
}

Result<FetchResp> api_fetch(const FetchReq& req, const FetchLimits& limits, std::stop_token stop) {
  QUELVO_TRY(validate_fetch_request(req));
  CurlEasyPtr easy(curl_easy_init());
  if (!easy) return Error{"could not start an HTTP request"};
  CURL* h = easy.get();
  char detail[CURL_ERROR_SIZE] = {};
  Transfer transfer{{}, limits.max_body_bytes, false, stop, false};

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  // A stall: fewer than one byte per second for the whole stall limit.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                   std::max<long>(1, static_cast<long>((limits.stall_timeout.count() + 999) / 1000)));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);

  CurlSlistPtr headers;
  const auto add_header = [&](const std::string& line) {
    if (curl_slist* head = curl_slist_append(headers.get(), line.c_str())) {
      (void)headers.release();
      headers.reset(head);
    }
  };
  for (const auto& [name, value] : req.headers) {
    // "name;" is libcurl's way to send a header whose value is empty.
    add_header(value.empty() ? lower(name) + ";" : lower(name) + ": " + value);
  }
  if (req.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body->data());
    // libcurl would add a form content type and an Expect header of its own; the request carries
    // only what the page gave.
    if (!has_header(req, "content-type")) add_header("Content-Type:");
    if (!has_header(req, "expect")) add_header("Expect:");
  }
  if (req.method == "HEAD" && !req.body) curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  else if (req.method != "GET" || req.body) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) return Error{failure_text(code, detail, transfer, req, limits)};
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return FetchResp{static_cast<std::uint16_t>(status), lossy_utf8(transfer.body)};
}

}  // namespace quelvo::commands
