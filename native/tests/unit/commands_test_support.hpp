#pragma once
// Collects the replies of a command handler, which may arrive on a worker thread.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "framework/ipc.hpp"

namespace quelvo::testing {

class ReplyLog {
 public:
  ipc::Responder responder(std::string tag = {}) {
    return ipc::Responder([this, tag](ipc::Reply reply) {
      // A long text that travels beside the JSON lands where the page puts it.
      if (reply.ok && !reply.text_key.empty()) reply.value[reply.text_key] = std::move(reply.text);
      std::lock_guard lock(mutex_);
      entries_.push_back({tag, std::move(reply)});
      changed_.notify_all();
    });
  }

  struct Entry {
    std::string tag;
    ipc::Reply reply;
  };

  // Waits for `count` replies (bounded only so a broken handler fails instead of hanging).
  std::vector<Entry> wait_for(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return entries_.size() >= count; });
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
};

inline ipc::Request request(std::string command, nlohmann::json args,
                            std::string origin = "quelvo-app://localhost", std::string window = "main") {
  ipc::Request r;
  r.command = std::move(command);
  r.args = std::move(args);
  r.window_label = window;
  r.webview_label = window;
  r.origin = std::move(origin);
  return r;
}

}  // namespace quelvo::testing
