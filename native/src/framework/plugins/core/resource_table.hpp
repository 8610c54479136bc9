#pragma once
// Handles a page holds on native objects (decoded images, line readers, opened stores).
// Each handle belongs to the webview that created it; another webview cannot use or close it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace quelvo::plugins {

class ResourceTable {
 public:
  std::uint32_t add(std::string owner, std::string kind, std::shared_ptr<void> resource);

  // The resource when `id` exists, belongs to `owner` and is of `kind`.
  template <typename T>
  std::shared_ptr<T> get(std::uint32_t id, std::string_view owner, std::string_view kind) const {
    return std::static_pointer_cast<T>(find(id, owner, kind));
  }

  // False when there is no such handle for this owner.
  bool close(std::uint32_t id, std::string_view owner);
  // Every handle of `owner` (its page reloaded or closed).
  void close_all(std::string_view owner);

 private:
  struct Entry {
    std::string owner;
    std::string kind;
    std::shared_ptr<void> resource;
  };
  std::shared_ptr<void> find(std::uint32_t id, std::string_view owner, std::string_view kind) const;

  mutable std::mutex mutex_;
  std::map<std::uint32_t, Entry> entries_;
  std::uint32_t next_id_ = 1;
};

// "no resource with id 7" — the rejection for a stale or foreign handle.
std::string unknown_resource_message(std::uint32_t id);

}  // namespace quelvo::plugins
