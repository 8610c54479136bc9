#pragma once
// Which page listens to which event. Pure bookkeeping; delivery happens in the app.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo::framework {

struct Listener {
  std::string webview_label;
  std::string event;
  std::uint64_t event_id = 0;    // returned to the page by listen, used by unlisten
  std::uint64_t handler_id = 0;  // the page's callback id
};

class EventRegistry {
 public:
  std::uint64_t listen(std::string webview_label, std::string event, std::uint64_t handler_id);
  void unlisten(std::string_view webview_label, std::uint64_t event_id);
  // A page that reloads or closes loses its listeners.
  void forget_webview(std::string_view webview_label);
  // Listeners of `event`; with a target, only those of that webview.
  std::vector<Listener> listeners_of(std::string_view event, std::optional<std::string_view> target) const;

 private:
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

// Event names: non-empty, letters, digits and "-", "/", ":", "_".
bool is_valid_event_name(std::string_view name);

}  // namespace quelvo::framework
