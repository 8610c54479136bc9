#pragma once
// The navigation policy: the main frame stays on the app origin; links to the web, to mail and
// to phones that the user follows open in the system browser; nothing leaves the app without a
// user gesture; no pop-up windows.
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace quelvo::framework {

// Which frame would commit the navigation. WebKit names the frame only once a response arrives
// (and the commit of the main frame is seen on the view), so the first look is Unknown.
enum class FrameScope { Unknown, Main, Sub };

struct NavigationRequest {
  std::string_view uri;
  bool new_window = false;    // window.open or target="_blank"
  bool user_gesture = false;  // the user clicked, tapped or pressed a key for it (not a scripted click)
  FrameScope frame = FrameScope::Unknown;
};

enum class NavigationDecision { Allow, OpenExternally, Refuse, RefuseNoGesture };

// - A URL the desktop may open (check_openable_url) goes to the system browser when the user
//   asked for it, in place or in a new window; without a gesture it is refused.
// - No other new window is opened.
// - App-origin pages load in any frame.
// - In-page documents (about:srcdoc, blob:, data:) load in subframes only; while the frame is
//   Unknown they pass, and the main frame's own look refuses them.
// - about:blank is refused in every frame: a frame's first empty document needs no navigation,
//   and a main frame sent there would leave the app blank.
// - Everything else (file:, custom schemes, scripted redirects to the web) is refused.
NavigationDecision decide_navigation(const NavigationRequest& request, std::string_view app_origin);

// One URL per gesture, whichever way it leaves a window: a link the user follows (in place or
// target="_blank"), window.open, a change of location, or the shell's "open". WebKit marks every
// navigation and window.open made while a click or a key press is handled as the user's, however
// many a handler makes, so the window keeps one allowance that all of them draw on: a gesture (a
// press of a pointer or of a key other than Escape, seen in the page) allows one URL, the first
// URL that goes spends it, and every later one is refused until the next gesture. Like the web's
// transient user activation, a gesture is good for kGestureLifespan only: a script that waits
// after a click (or keeps asking until the person clicks somewhere) cannot spend it later.
inline constexpr std::chrono::milliseconds kGestureLifespan{5000};

class GestureAllowance {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  GestureAllowance() : GestureAllowance([] { return std::chrono::steady_clock::now(); }) {}
  explicit GestureAllowance(Clock now) : now_(std::move(now)) {}
  // A gesture now; a newer one replaces one not spent yet.
  void gesture() { given_at_ = now_(); }
  // Whether one URL may go now: a gesture given at most kGestureLifespan ago, which this spends.
  // An expired gesture is dropped as well.
  bool take() {
    const auto given = std::exchange(given_at_, std::nullopt);
    return given && now_() - *given <= kGestureLifespan;
  }

 private:
  Clock now_;
  std::optional<std::chrono::steady_clock::time_point> given_at_;
};

// The navigation policy for a look that may send a URL out (a navigation or new-window action,
// window.open, the shell's "open" as a new window the user asked for), with the window's
// allowance: OpenExternally only when the allowance had a fresh gesture, which it then spends;
// RefuseNoGesture when the policy would have sent the URL out but the gesture is spent or there
// was none. Any other decision leaves the allowance as it was.
NavigationDecision decide_outbound(const NavigationRequest& request, std::string_view app_origin,
                                   GestureAllowance& allowance);

// The text a way out that found no fresh gesture to spend is refused with.
inline constexpr const char* kOneUrlPerGestureText = "one page may be opened per click or key press";

// What a page asks to capture.
struct MediaRequest {
  std::string_view origin;  // of the page in the view's main frame
  bool audio = false;
  bool video = false;
  bool display = false;
};

// Only audio capture (the microphone), and only for the app origin; cameras and screens are refused.
bool grant_media_capture(const MediaRequest& request, std::string_view app_origin);

}  // namespace quelvo::framework
