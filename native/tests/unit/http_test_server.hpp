#pragma once
// A small HTTP/1.1 server on loopback for the fetch tests. It records every request byte for
// byte and answers by path:
//   /echo            200, the raw request (head and body) as the body
//   /status/N        status N
//   /redirect/N      302 to /redirect/N-1, and 200 "arrived" at 0
//   /moved/S         status S (a redirect) to /echo
//   /moved-away/S    status S to /echo on "localhost" (another origin than 127.0.0.1)
//   /to-ftp          302 to an ftp: URL
//   /bad-utf8        200 with bytes that are not UTF-8
//   /big/N           200 with N bytes
//   /stall           a head and part of the body, then nothing until the server stops
//   /trickle         a head, then one body byte every 0.8 s until the server stops
//   /gate/N          waits until N /gate requests are open at once (then "together"), or
//                    gives up after 10 s ("alone")
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quelvo::testing {

class HttpTestServer {
 public:
  HttpTestServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~HttpTestServer() {
    stopping_ = true;
    gate_changed_.notify_all();
    acceptor_.join();
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    for (auto& w : workers) w.join();
    ::close(listener_);
  }

  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }

  int connections() const { return connections_; }

  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++connections_;
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, client] {
        serve(client);
        ::close(client);
      });
    }
  }

  // Reads one request: the head up to the blank line, then Content-Length bytes of body.
  std::string read_request(int client) {
    std::string data;
    char buffer[4096];
    size_t head_end = std::string::npos;
    size_t body_length = 0;
    for (;;) {
      if (head_end != std::string::npos && data.size() >= head_end + 4 + body_length) break;
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) {
        if (stopping_) return data;
        continue;
      }
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return data;
      data.append(buffer, static_cast<size_t>(n));
      if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
        std::string head = data.substr(0, head_end);
        for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos)
          body_length = std::stoul(head.substr(at + 17));
      }
    }
    return data;
  }

  static void send_all(int client, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  static std::string response(int status, const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extra + "\r\n" + body;
  }

  void serve(int client) {
    const std::string raw = read_request(client);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(raw);
    }
    const size_t first_space = raw.find(' ');
    const size_t second_space = raw.find(' ', first_space + 1);
    if (first_space == std::string::npos || second_space == std::string::npos) return;
    const std::string path = raw.substr(first_space + 1, second_space - first_space - 1);
    const auto number_after = [&](const std::string& prefix) { return std::stoi(path.substr(prefix.size())); };

    if (path == "/echo") {
      send_all(client, response(200, raw));
    } else if (path.rfind("/status/", 0) == 0) {
      const int status = number_after("/status/");
      send_all(client, response(status, "status " + std::to_string(status)));
    } else if (path.rfind("/redirect/", 0) == 0) {
      const int left = number_after("/redirect/");
      if (left == 0) send_all(client, response(200, "arrived"));
      else send_all(client, response(302, "", "Location: /redirect/" + std::to_string(left - 1) + "\r\n"));
    } else if (path.rfind("/moved/", 0) == 0) {
      send_all(client, response(number_after("/moved/"), "", "Location: /echo\r\n"));
    } else if (path.rfind("/moved-away/", 0) == 0) {
      send_all(client, response(number_after("/moved-away/"), "",
                                "Location: http://localhost:" + std::to_string(port_) + "/echo\r\n"));
    } else if (path == "/trickle") {
      send_all(client, "HTTP/1.1 200 X\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n");
      for (int tick = 0; !stopping_; ++tick) {
        if (tick % 40 == 0) send_all(client, ".");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    } else if (path == "/to-ftp") {
      send_all(client, response(302, "", "Location: ftp://127.0.0.1:" + std::to_string(port_) + "/file\r\n"));
    } else if (path == "/bad-utf8") {
      send_all(client, response(200, std::string("a\xff" "b\xe2\x82", 5)));
    } else if (path.rfind("/big/", 0) == 0) {
      send_all(client, response(200, std::string(static_cast<size_t>(number_after("/big/")), 'x')));
    } else if (path == "/stall") {
      send_all(client, "HTTP/1.1 200 X\r\nContent-Length: 100\r\nConnection: close\r\n\r\npartial...");
      while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } else if (path.rfind("/gate/", 0) == 0) {
      const int wanted = number_after("/gate/");
      std::unique_lock lock(mutex_);
      ++open_gates_;
      gate_changed_.notify_all();
      const bool together = gate_changed_.wait_for(lock, std::chrono::seconds(10),
                                                   [&] { return stopping_ || open_gates_ >= wanted; });
      lock.unlock();
      send_all(client, response(200, together ? "together" : "alone"));
    } else {
      send_all(client, response(404, "no such path"));
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::condition_variable gate_changed_;
  int open_gates_ = 0;
  std::vector<std::string> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;  // last: started after everything it uses
};

}  // namespace quelvo::testing
