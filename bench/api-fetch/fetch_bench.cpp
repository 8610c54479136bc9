// api_fetch with big replies: a 256 MiB reply of 0x01 bytes (every byte a control character,
// the worst case for a JSON reply) and a 50 MiB ordinary text reply, fetched through the native
// fetch engine and turned into the bridge's reply text as the page would get it. Beside it, curl
// alone fetching the same reply (to /dev/null) as the anchor. Each measurement runs in a process
// of its own, so its peak memory is its own. Prints wall time, peak RSS growth, PSS growth at the
// end, and the ratios to the reply's size and to curl.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <string_view>

#include "commands/api_fetch.hpp"
#include "framework/app/bridge_protocol.hpp"

using namespace quelvo;

namespace {

constexpr std::size_t kMiB = 1u << 20;

struct Case {
  const char* name;
  const char* path;
  std::size_t size;
};
constexpr Case kCases[] = {{"256 MiB of 0x01 bytes", "/ones", 256 * kMiB}, {"50 MiB of ordinary text", "/text", 50 * kMiB}};

// One chunk of a reply body; the body is this chunk repeated (the last one cut).
std::string chunk_for(std::string_view path) {
  if (path == "/ones") return std::string(kMiB, '\x01');
  const std::string line = "{\"id\":12345,\"title\":\"Quarterly notes \\u00e9t\\u00e9\",\"text\":\"caf\xC3\xA9 na\xC3\xAFve \xE2\x80\x94 plain words\"}\n";
  std::string chunk;
  while (chunk.size() + line.size() <= kMiB) chunk += line;
  chunk.append(kMiB - chunk.size(), ' ');
  return chunk;
}

bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// A loopback HTTP server in a process of its own: serves every case's path until killed.
[[noreturn]] void serve(int listener) {
  for (;;) {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    const auto start = head.find(' ') + 1;
    const std::string path = head.substr(start, head.find(' ', start) - start);
    std::size_t size = 0;
    for (const auto& c : kCases)
      if (path == c.path) size = c.size;
    const std::string reply_head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                   std::to_string(size) + "\r\nConnection: close\r\n\r\n";
    const std::string chunk = chunk_for(path);
    bool ok = send_all(fd, reply_head.data(), reply_head.size());
    for (std::size_t left = size; ok && left > 0; left -= std::min(left, chunk.size()))
      ok = send_all(fd, chunk.data(), std::min(left, chunk.size()));
    ::close(fd);
  }
}

// A "Name:   123 kB" figure of a /proc/self file, in bytes.
double proc_figure(const char* file, const char* name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(name)) return std::stod(line.substr(std::strlen(name))) * 1024.0;
  return 0;
}

struct Figures {
  double seconds = 0;
  double fetch_seconds = 0, decode_seconds = 0, encode_seconds = 0;  // the parts of `seconds`
  double peak_growth = 0;  // bytes
  double pss_growth = 0;   // bytes, with the reply text built and held
  std::size_t reply_bytes = 0;
  bool ok = false;
};

// Fetches `url` and builds the reply text the bridge hands to the page; run in a child.
Figures measure_native(const std::string& url) {
  Figures f;
  const double rss_before = proc_figure("/proc/self/status", "VmRSS:");
  const double pss_before = proc_figure("/proc/self/smaps_rollup", "Pss:");
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  std::promise<Result<commands::FetchResp>> arrived;
  auto future = arrived.get_future();
  {
    commands::FetchEngine engine;
    engine.start(commands::FetchReq{url, "GET", {}, std::nullopt},
                 [&arrived](Result<commands::FetchResp> r) { arrived.set_value(std::move(r)); });
    auto raw = future.get();
    if (!raw) {
      std::fprintf(stderr, "api_fetch failed: %s\n", raw.error().c_str());
      return f;
    }
    f.fetch_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    auto reply = commands::decoded_reply(std::move(raw.value()));
    f.decode_seconds = std::chrono::duration<double>(Clock::now() - start).count() - f.fetch_seconds;
    ipc::Reply answer;
    answer.value = nlohmann::ordered_json{{"status", reply.status}};
    answer.text_key = "body";
    answer.text = std::move(reply.body);
    const auto before_encode = Clock::now();
    const std::string text = framework::encode_reply(std::move(answer));
    f.reply_bytes = text.size();
    f.encode_seconds = std::chrono::duration<double>(Clock::now() - before_encode).count();
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    f.peak_growth = proc_figure("/proc/self/status", "VmHWM:") - rss_before;
    f.pss_growth = proc_figure("/proc/self/smaps_rollup", "Pss:") - pss_before;
  }
  f.ok = true;
  return f;
}

// Runs `measure` in a child process and reads its figures back through a pipe.
template <typename Measure>
Figures in_child(Measure measure) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const Figures f = measure();
    [[maybe_unused]] auto n = ::write(fds[1], &f, sizeof f);
    ::_exit(0);
  }
  ::close(fds[1]);
  Figures f;
  if (::read(fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) f = {};
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  return f;
}

// curl alone, the body thrown away: wall time and its whole peak RSS (as its growth).
Figures measure_curl(const std::string& url) {
  Figures f;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::execlp("curl", "curl", "-sS", "-o", "/dev/null", url.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.peak_growth = static_cast<double>(usage.ru_maxrss) * 1024.0;
  f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return f;
}

}  // namespace

int main() {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listen");
    return 1;
  }
  const pid_t server = ::fork();
  if (server == 0) serve(listener);
  ::close(listener);
  const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  int failures = 0;
  for (const auto& c : kCases) {
    const auto url = base + c.path;
    const auto curl = measure_curl(url);
    const auto native = in_child([&] { return measure_native(url); });
    if (!native.ok || !curl.ok) {
      std::printf("%-26s FAILED (api_fetch %s, curl %s)\n", c.name, native.ok ? "ok" : "failed", curl.ok ? "ok" : "failed");
      ++failures;
      continue;
    }
    const double size = static_cast<double>(c.size);
    std::printf("%-26s api_fetch %6.2f s  peak RSS +%7.1f MiB (%.2fx the reply)  PSS held +%7.1f MiB (%.2fx)\n", c.name,
                native.seconds, native.peak_growth / kMiB, native.peak_growth / size, native.pss_growth / kMiB,
                native.pss_growth / size);
    std::printf("%-26s           of which: transfer %.2f s, UTF-8 decoding %.2f s, reply text %.2f s\n", "",
                native.fetch_seconds, native.decode_seconds, native.encode_seconds);
    std::printf("%-26s curl      %6.2f s  peak RSS  %7.1f MiB;  api_fetch/curl time %.1fx;  reply text %zu bytes for %zu (+%zu)\n",
                "", curl.seconds, curl.peak_growth / kMiB, native.seconds / curl.seconds, native.reply_bytes, c.size,
                native.reply_bytes - c.size);
  }
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  return failures == 0 ? 0 : 1;
}
