/*
 * Listeners sit in one vector in the order they registered. Removal filters it in place, and
 * lookups hand out copies, so a caller's list stays valid while the registry changes.
 */
#include "framework/app/event_registry.hpp"

#include <algorithm>
#include <cctype>

namespace quelvo::framework {

std::uint64_t EventRegistry::listen(std::string webview_label, std::string event, std::uint64_t handler_id) {
  // Ids count up from 1 and are not reused, so a late unlisten cannot remove a newer listener.
  const auto id = next_id_++;
  listeners_.push_back(Listener{std::move(webview_label), std::move(event), id, handler_id});
  return id;
}

void EventRegistry::unlisten(std::string_view webview_label, std::uint64_t event_id) {
  // The label must match as well: an id that belongs to another webview, or is already gone,
  // removes nothing.
  std::erase_if(listeners_,
                [&](const Listener& l) { return l.event_id == event_id && l.webview_label == webview_label; });
}

void EventRegistry::forget_webview(std::string_view webview_label) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.webview_label == webview_label; });
}

std::vector<Listener> EventRegistry::listeners_of(std::string_view event,
                                                  std::optional<std::string_view> target) const {
  std::vector<Listener> out;
  for (const auto& l : listeners_)
    if (l.event == event && (!target || l.webview_label == *target)) out.push_back(l);
  return out;
}

bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

}  // namespace quelvo::framework
