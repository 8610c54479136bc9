/*
 * Hands out numeric ids for shared native objects and looks them up again, with one mutex held for
 * the whole of each method. Ids count up from 1, and an entry answers only to the owner that added
 * it, so a foreign id gives the same result as a closed one.
 */
#include "framework/plugins/core/resource_table.hpp"

namespace quelvo::plugins {

std::uint32_t ResourceTable::add(std::string owner, std::string kind, std::shared_ptr<void> resource) {
  std::lock_guard lock(mutex_);
  const std::uint32_t id = next_id_++;
  entries_.emplace(id, Entry{std::move(owner), std::move(kind), std::move(resource)});
  return id;
}

std::shared_ptr<void> ResourceTable::find(std::uint32_t id, std::string_view owner, std::string_view kind) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(id);
  // The kind test is what makes the unchecked static_pointer_cast in get() valid: an id of another
  // kind must end here as null.
  if (found == entries_.end() || found->second.owner != owner || found->second.kind != kind) return nullptr;
  return found->second.resource;
}

bool ResourceTable::close(std::uint32_t id, std::string_view owner) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(id);
  if (found == entries_.end() || found->second.owner != owner) return false;
  // This drops the table's reference only; a caller still holding the pointer from find() keeps
  // the object alive.
  entries_.erase(found);
  return true;
}

void ResourceTable::close_all(std::string_view owner) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.owner == owner; });
}

std::string unknown_resource_message(std::uint32_t id) { return "no resource with id " + std::to_string(id); }

}  // namespace quelvo::plugins
