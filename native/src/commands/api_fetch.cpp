/*
 * Checks HTTP requests given as JSON and runs them through libcurl's multi interface on one engine
 * thread, following redirects itself. FetchEngine::start queues a request under a mutex; the
 * thread then validates it, gives each hop a fresh easy handle and reports a reply or an error
 * text through the request's callback. The queue and the stopping flag are shared under that
 * mutex, while running transfers belong to the engine thread. The engine delivers bodies as raw
 * bytes: api_fetch decodes them for its caller, and code using the engine directly calls
 * decoded_reply itself.
 */
#include "commands/api_fetch.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "commands/lossy_utf8.hpp"
#include "framework/gobject_ptr.hpp"
#include "framework/ipc_args.hpp"

namespace quelvo::commands {

namespace {

using framework::CurlEasyPtr;
using framework::CurlMultiPtr;
using framework::CurlSlistPtr;
using framework::CurlUrlPtr;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Null gives an empty optional, and any other kind that is not a string is an error rather than
// being converted, so a method of 5 is refused.
Result<std::optional<std::string>> optional_string(const nlohmann::json& value, std::string_view field) {
  if (value.is_null()) return std::optional<std::string>{};
  if (!value.is_string())
    return Error{"invalid type for field `" + std::string(field) + "`: " + std::string(ipc::json_kind(value)) +
                 ", expected a string"};
  return std::optional<std::string>(value.get<std::string>());
}

// A null list means no headers, but a null value inside the list is an error.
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

// Both JSON forms end here, so they share the same checks and defaults. A null method keeps the
// one FetchReq starts with.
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

// The shared null is static because a reference to it is returned; a found member stays valid only
// as long as the object does.
const nlohmann::json& member_or_null(const nlohmann::json& object, const char* key) {
  static const nlohmann::json null_value;
  auto found = object.find(key);
  return found == object.end() ? null_value : *found;
}

// A CR or LF in a value could start another header line, and a NUL would cut the C string given to
// libcurl.
bool has_forbidden_byte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// The lambda takes unsigned char because tolower is undefined for negative values, which bytes
// above 127 can be as plain char.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Only the request's header names are lowered, so the name asked for must already be lower case.
bool has_header(const FetchReq& req, std::string_view name) {
  return std::any_of(req.headers.begin(), req.headers.end(),
                     [&](const auto& h) { return lower(h.first) == name; });
}

// The scheme, host and port of an absolute URL (empty when it does not parse).
std::string origin_of(const std::string& url) {
  CurlUrlPtr parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  std::string origin;
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* text = nullptr;
    // Default ports are filled in, so http on host a gives "http|a|80|" whether or not the URL
    // spells out port 80.
    if (curl_url_get(parsed.get(), part, &text, CURLU_DEFAULT_PORT) == CURLUE_OK && text) origin += lower(text);
    curl_free(text);
    origin += '|';
  }
  return origin;
}

}  // namespace

// The empty case needs its own test because all_of is true for an empty range. Spaces, colons and
// control characters are not in the set, so a token cannot break up a request or header line.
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
    // The array form is positional: url, method, headers, body. Optional elements are written as
    // null, not left off.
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

// prepare_hop calls this for each hop, so a redirect target passes the same checks as the first
// URL.
Status validate_fetch_request(const FetchReq& req) {
  if (!is_http_token(req.method)) return Error{"invalid HTTP method: \"" + req.method + "\""};
  for (const auto& [name, value] : req.headers) {
    if (!is_http_token(name)) return Error{"invalid HTTP header name: \"" + name + "\""};
    if (has_forbidden_byte(value)) return Error{"invalid HTTP header value for \"" + name + "\""};
  }
  // The URL crosses to libcurl as C text, which would end at a NUL and fetch what comes before it.
  if (req.url.find('\0') != std::string::npos) return Error{"invalid URL: it contains a NUL character"};
  // This can run before any engine exists, so libcurl is set up here too.
  init_curl_once();
  CurlUrlPtr url(curl_url());
  if (!url) return Error{"out of memory"};
  // With no flags libcurl neither guesses nor defaults a scheme, so a bare host name is an error.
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

// Other 3xx replies, such as 304, go back to the caller as ordinary replies.
bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

FetchReq redirected_request(const FetchReq& previous, long status, std::string location) {
  FetchReq next = previous;
  next.url = std::move(location);
  // A POST answered with 302 becomes a GET without a body, while a PUT answered with 302 stays a
  // PUT with its body. 307 and 308 never change the method.
  const bool to_get = (status == 303 && previous.method != "GET" && previous.method != "HEAD") ||
                      ((status == 301 || status == 302) && previous.method == "POST");
  if (to_get) {
    next.method = "GET";
    next.body.reset();
    // These headers describe the body that was just dropped.
    std::erase_if(next.headers, [](const auto& h) {
      const auto name = lower(h.first);
      return name == "content-type" || name == "content-encoding" || name == "content-language" ||
             name == "content-location";
    });
  }
  // Credentials are kept only while scheme, host and port stay the same. Each hop builds on the
  // one before, so once removed they do not return, even if a later redirect leads back to the
  // first origin.
  if (origin_of(previous.url) != origin_of(next.url))
    std::erase_if(next.headers, [](const auto& h) {
      const auto name = lower(h.first);
      return name == "authorization" || name == "cookie" || name == "proxy-authorization";
    });
  return next;
}

FetchResp decoded_reply(FetchResp raw) { return FetchResp{raw.status, lossy_utf8(std::move(raw.body))}; }

// ---------------------------------------------------------------------------------------------
// The engine

namespace {

// Ten redirects are followed; the eleventh ends the request with an error.
constexpr int kMaxRedirects = 10;

// One request in flight: its current hop's handle and what that handle points into.
struct Transfer {
  FetchReq original;  // for error texts: the URL the page asked for
  // libcurl reads the body straight from this member without copying it, so it must not change
  // while the hop runs.
  FetchReq req;       // this hop's request (changes on each redirect)
  FetchEngine::Done done;
  std::stop_token stop;
  int redirects = 0;
  CurlEasyPtr easy;
  CurlSlistPtr headers;
  std::string body;
  std::size_t max_body_bytes = 0;
  bool too_large = false;
  // libcurl writes here through a raw pointer, so a Transfer must keep its address while its
  // handle lives. An empty text means libcurl gave no detail.
  char detail[CURL_ERROR_SIZE] = {};
};

// libcurl calls this on the engine thread for each piece of the body. The limit is inclusive: with
// a limit of 100 and 90 bytes held, 10 more are kept and 11 end the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (transfer.body.size() + n > transfer.max_body_bytes) {
    // The flag lets failure_text name the size limit instead of a plain write error.
    transfer.too_large = true;
    return 0;  // ends the transfer with a write error
  }
  if (transfer.body.empty()) {
    // One buffer of the announced size, so a large body is not copied while it grows.
    curl_off_t announced = -1;
    // The length stays negative when the server announces none, and the buffer then grows as data
    // arrives. Capping the reservation keeps a huge announced length from claiming more memory
    // than the limit.
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0) transfer.body.reserve(std::min<std::size_t>(static_cast<std::size_t>(announced), transfer.max_body_bytes));
  }
  transfer.body.append(data, n);
  return n;
}

// 30000 gives "30 s", while 1500 is no whole number of seconds and gives "1500 ms".
std::string seconds_text(std::chrono::milliseconds ms) {
  const auto count = ms.count();
  if (count % 1000 == 0) return std::to_string(count / 1000) + " s";
  return std::to_string(count) + " ms";
}

std::string failure_text(CURLcode code, const Transfer& transfer, const FetchLimits& limits) {
  const std::string& url = transfer.req.url;
  if (transfer.too_large)
    return "the response body of " + url + " is larger than " + std::to_string(limits.max_body_bytes) + " bytes";
  std::string text = transfer.detail[0] ? transfer.detail : curl_easy_strerror(code);
  // One code covers both the connect and the stall limit, so the text names both.
  if (code == CURLE_OPERATION_TIMEDOUT)
    text += " (connect limit " + seconds_text(limits.connect_timeout) + ", stall limit " +
            seconds_text(limits.stall_timeout) + ")";
  // libcurl's own text may already hold the URL, which is then not repeated.
  if (text.find(url) == std::string::npos) text += ": " + url;
  return text;
}

std::string cancelled_text(const Transfer& transfer) { return "the request to " + transfer.original.url + " was cancelled"; }

// A handle for the transfer's current hop. Redirects are not followed by libcurl: the engine
// follows them itself, so it decides each next method and body.
Status prepare_hop(Transfer& t, const FetchLimits& limits) {
  QUELVO_TRY(validate_fetch_request(t.req));
  // A new handle carries no options over from the previous hop. The old one is freed before its
  // header list, so no live handle points to freed headers; it must already be out of the multi
  // handle, which take sees to.
  t.easy.reset(curl_easy_init());
  t.headers.reset();
  t.body.clear();
  t.too_large = false;
  t.detail[0] = '\0';
  if (!t.easy) return Error{"could not start an HTTP request"};
  CURL* h = t.easy.get();
  const FetchReq& req = t.req;
  curl_easy_setopt(h, CURLOPT_PRIVATE, &t);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.detail);
  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // Without this libcurl may use signals for timeouts, which does not suit a process with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  // A stall: fewer than one byte per second for the whole stall limit.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // libcurl counts whole seconds here and treats 0 as no limit, so the value is rounded up and
  // kept at 1 or more: 1500 ms becomes 2, and 0 ms becomes 1.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                   std::max<long>(1, static_cast<long>((limits.stall_timeout.count() + 999) / 1000)));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);

  // Appending to an existing list returns the same head, so ownership is released first; otherwise
  // reset would free the list being kept.
  const auto add_header = [&](const std::string& line) {
    if (curl_slist* head = curl_slist_append(t.headers.get(), line.c_str())) {
      (void)t.headers.release();
      t.headers.reset(head);
    }
  };
  for (const auto& [name, value] : req.headers) {
    // "name;" is libcurl's way to send a header whose value is empty.
    add_header(value.empty() ? lower(name) + ";" : lower(name) + ": " + value);
  }
  if (req.body) {
    // The explicit size lets a body contain NUL bytes. A body that is present but empty still
    // takes this branch.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body->data());
    // libcurl would add a form content type and an Expect header of its own; the request carries
    // only what the page gave.
    if (!has_header(req, "content-type")) add_header("Content-Type:");
    if (!has_header(req, "expect")) add_header("Expect:");
  }
  // HEAD uses NOBODY so that libcurl does not wait for a body. A GET with a body needs its method
  // named, because setting POSTFIELDS switches the handle to POST; a plain GET is already the
  // default.
  if (req.method == "HEAD" && !req.body) curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  else if (req.method != "GET" || req.body) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  if (t.headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.headers.get());
  return ok_status();
}

}  // namespace

// Other threads may touch only the members under the mutex and call wake; everything else runs on
// the engine thread.
struct FetchEngine::Loop {
  explicit Loop(FetchLimits l) : limits(l), multi(curl_multi_init()) {}

  struct Pending {
    FetchReq req;
    Done done;
    std::stop_token stop;
  };

  const FetchLimits limits;
  CurlMultiPtr multi;

  std::mutex mutex;           // guards `incoming` and `stopping`
  std::deque<Pending> incoming;
  bool stopping = false;

  // Keyed by handle, because libcurl reports completion by handle. The unique_ptr keeps each
  // Transfer's address fixed while the map changes.
  std::map<CURL*, std::unique_ptr<Transfer>> active;  // the engine thread's own

  // Waking a multi handle is a call libcurl allows from another thread while the engine is waiting
  // on it.
  void wake() {
    if (multi) curl_multi_wakeup(multi.get());
  }

  // Starts a first hop or a redirected one. On failure the callback gets the error and the
  // Transfer is destroyed on return, never having entered the map.
  void begin(std::unique_ptr<Transfer> t) {
    if (auto ready = prepare_hop(*t, limits); !ready) return t->done(Error{ready.error()});
    CURL* h = t->easy.get();
    if (curl_multi_add_handle(multi.get(), h) != CURLM_OK) return t->done(Error{"could not start an HTTP request"});
    active.emplace(h, std::move(t));
  }

  // The handle must be in the map, since an empty node has no mapped value. It leaves the multi
  // handle before the returned Transfer can be destroyed, which would free it.
  std::unique_ptr<Transfer> take(CURL* h) {
    auto node = active.extract(h);
    curl_multi_remove_handle(multi.get(), h);
    return std::move(node.mapped());
  }

  void finish(CURL* h, CURLcode code) {
    auto t = take(h);
    if (code != CURLE_OK) return t->done(Error{failure_text(code, *t, limits)});
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    // libcurl gives the target already resolved against the current URL, or null when there is no
    // Location header; such a 302 is returned as an ordinary reply.
    if (is_followed_redirect(status)) curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (!location) return t->done(FetchResp{static_cast<std::uint16_t>(status), std::move(t->body)});
    if (t->redirects >= kMaxRedirects)
      return t->done(Error{"too many redirects (more than " + std::to_string(kMaxRedirects) + "): " + t->original.url});
    ++t->redirects;
    // The target text belongs to the current handle, so it is copied into the request before begin
    // replaces that handle.
    t->req = redirected_request(t->req, status, location);
    begin(std::move(t));
  }

  void run() {
    for (;;) {
      std::deque<Pending> arrived;
      {
        std::lock_guard lock(mutex);
        // Swapping keeps the lock short and lets callbacks run without it, so a callback may
        // itself call start.
        arrived.swap(incoming);
        if (stopping) break;
      }
      for (auto& p : arrived) {
        auto t = std::make_unique<Transfer>();
        t->original = p.req;
        t->req = std::move(p.req);
        t->done = std::move(p.done);
        t->stop = std::move(p.stop);
        t->max_body_bytes = limits.max_body_bytes;
        begin(std::move(t));
      }
      // Handles are collected first because take erases from the map being walked.
      std::vector<CURL*> cancelled;
      for (const auto& [h, t] : active)
        if (t->stop.stop_requested()) cancelled.push_back(h);
      for (CURL* h : cancelled) {
        auto t = take(h);
        t->done(Error{cancelled_text(*t)});
      }
      int running = 0;
      curl_multi_perform(multi.get(), &running);
      int left = 0;
      // The handle and result are read as arguments before finish removes the handle, after which
      // libcurl no longer guarantees the message.
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
        if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
      // Woken by new requests and by the engine's end; a short wait also notices stop requests.
      curl_multi_poll(multi.get(), nullptr, 0, active.empty() ? 1000 : 200, nullptr);
    }
    std::deque<Pending> dropped;
    {
      std::lock_guard lock(mutex);
      dropped.swap(incoming);
    }
    for (auto& p : dropped) p.done(Error{"the request to " + p.req.url + " was cancelled"});
    // take removes the entry, so each turn shortens the map until it is empty.
    while (!active.empty()) {
      auto t = take(active.begin()->first);
      t->done(Error{cancelled_text(*t)});
    }
  }
};

FetchEngine::FetchEngine(FetchLimits limits) : loop_(std::make_unique<Loop>(limits)) {
  init_curl_once();
  // The thread holds a plain pointer to the loop, which stays valid because the destructor joins
  // before loop_ is destroyed.
  thread_ = std::thread([loop = loop_.get()] { loop->run(); });
}

// Blocks until the engine thread has ended, and with it the running transfers. It must not run
// inside a callback on that thread, which would then be joining itself.
FetchEngine::~FetchEngine() {
  {
    std::lock_guard lock(loop_->mutex);
    loop_->stopping = true;
  }
  loop_->wake();
  thread_.join();  // the loop only waits in curl_multi_poll, which the wake-up ends
}

// Returns without waiting; the callback normally runs later on the engine thread.
void FetchEngine::start(FetchReq req, Done done, std::stop_token stop) {
  {
    std::lock_guard lock(loop_->mutex);
    if (!loop_->stopping) {
      loop_->incoming.push_back(Loop::Pending{std::move(req), std::move(done), std::move(stop)});
      // Null marks the request as handed over, since a moved-from callback is not sure to be
      // empty.
      done = nullptr;
    }
  }
  // Reached with a callback only when the engine is stopping; req was not moved then, so its URL
  // is intact, and the callback runs on the caller's thread outside the lock.
  if (done) return done(Error{"the request to " + req.url + " was cancelled"});
  loop_->wake();
}

// Blocks the calling thread, with an engine of its own for this one request. The engine is
// declared after the promise, so it is destroyed first and its thread has ended before the promise
// goes away.
Result<FetchResp> api_fetch(const FetchReq& req, const FetchLimits& limits, std::stop_token stop) {
  std::promise<Result<FetchResp>> reply;
  auto arrived = reply.get_future();
  FetchEngine engine(limits);
  engine.start(req, [&reply](Result<FetchResp> result) { reply.set_value(std::move(result)); }, std::move(stop));
  auto result = arrived.get();
  if (!result) return result;
  return decoded_reply(std::move(result.value()));
}

}  // namespace quelvo::commands
