#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "framework/app/navigation.hpp"

namespace quelvo::framework {
namespace {

constexpr const char* kOrigin = "quelvo-app://localhost";

TEST(NavigationPolicy, TheMainFrameStaysOnTheAppAndOnlyTheUserSendsLinksOut) {
  using D = NavigationDecision;
  using F = FrameScope;
  struct Case {
    const char* uri;
    bool new_window;
    bool gesture;
    FrameScope frame;
    NavigationDecision expected;
  } cases[] = {
      // App pages load anywhere.
      {"quelvo-app://localhost/index.html", false, false, F::Unknown, D::Allow},
      {"quelvo-app://localhost/?viewer=x", false, true, F::Main, D::Allow},
      {"quelvo-app://localhost#/files", false, false, F::Main, D::Allow},
      {"quelvo-app://localhost.evil/", false, true, F::Unknown, D::Refuse},
      {"quelvo-app://other/index.html", false, false, F::Main, D::Refuse},
      // In-page documents: subframes only; the first look (Unknown) lets them on to the frame-aware one.
      {"about:srcdoc", false, false, F::Sub, D::Allow},
      {"about:srcdoc", false, false, F::Unknown, D::Allow},
      {"about:srcdoc", false, false, F::Main, D::Refuse},
      {"blob:quelvo-app://localhost/5f0c", false, false, F::Sub, D::Allow},
      {"blob:quelvo-app://localhost/5f0c", false, false, F::Unknown, D::Allow},
      {"blob:quelvo-app://localhost/5f0c", false, true, F::Main, D::Refuse},
      {"data:text/html,hi", false, false, F::Sub, D::Allow},
      {"data:text/html,hi", false, true, F::Main, D::Refuse},
      {"about:blank", false, false, F::Unknown, D::Refuse},
      {"about:blank", false, true, F::Main, D::Refuse},
      {"about:blank", false, false, F::Sub, D::Refuse},
      {"about:blank#x", false, false, F::Unknown, D::Refuse},
      // Leaving the app: only what the user asked for, and only for openable URLs.
      {"https://example.com/a", false, true, F::Unknown, D::OpenExternally},
      {"HTTP://example.com/", false, true, F::Unknown, D::OpenExternally},
      {"mailto:someone@example.com", false, true, F::Unknown, D::OpenExternally},
      {"tel:+4912345", false, true, F::Unknown, D::OpenExternally},
      {"https://example.com/a", true, true, F::Unknown, D::OpenExternally},  // a clicked target="_blank" link
      {"https://example.com/a", false, false, F::Unknown, D::Refuse},        // scripted redirect or scripted click
      {"https://example.com/a", true, false, F::Unknown, D::Refuse},         // window.open without a gesture
      {"mailto:someone@example.com", true, false, F::Unknown, D::Refuse},
      {"https://example.com/a", false, false, F::Sub, D::Refuse},  // an iframe pointed at the web
      // No pop-ups, not even of the app.
      {"quelvo-app://localhost/index.html", true, true, F::Unknown, D::Refuse},
      {"about:blank", true, true, F::Unknown, D::Refuse},
      // Other schemes go nowhere.
      {"file:///etc/passwd", false, true, F::Unknown, D::Refuse},
      {"ftp://example.com/", false, true, F::Unknown, D::Refuse},
      {"quelvo://auth/callback?code=1", false, true, F::Unknown, D::Refuse},
      {"javascript:alert(1)", true, true, F::Unknown, D::Refuse},
      {"https://", false, true, F::Unknown, D::Refuse},
      {"", false, true, F::Unknown, D::Refuse},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decide_navigation(NavigationRequest{c.uri, c.new_window, c.gesture, c.frame}, kOrigin), c.expected)
        << c.uri << " new_window=" << c.new_window << " gesture=" << c.gesture << " frame=" << static_cast<int>(c.frame);
}

TEST(MediaCapture, OnlyTheMicrophoneAndOnlyForTheAppOrigin) {
  struct Case {
    const char* origin;
    bool audio, video, display;
    bool granted;
  } cases[] = {
      {kOrigin, true, false, false, true},
      {kOrigin, false, true, false, false},   // camera
      {kOrigin, true, true, false, false},    // camera with microphone
      {kOrigin, false, false, true, false},   // screen
      {kOrigin, true, false, true, false},    // screen with its audio
      {kOrigin, false, false, false, false},  // nothing named
      {"https://app.localhost", true, false, false, false},
      {"", true, false, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(grant_media_capture(MediaRequest{c.origin, c.audio, c.video, c.display}, kOrigin), c.granted)
        << c.origin << " audio=" << c.audio << " video=" << c.video << " display=" << c.display;
}

}  // namespace
}  // namespace quelvo::framework

namespace quelvo::framework {
namespace {

// Every way a URL leaves a window draws on one allowance: one URL per gesture, whichever way
// comes first; refused URLs (a scheme that may not leave, a scripted call WebKit saw no gesture
// for) spend nothing.
TEST(GestureAllowance, OneUrlPerGestureWhicheverWayItLeaves) {
  enum Step { Gesture, Link, BlankLink, WindowOpen, Location, ShellOpen, ScriptedOpen, FileLink, BadShellUrl };
  const auto request_for = [](Step step) {
    switch (step) {
      case Link: return NavigationRequest{"https://example.com/link", false, true};
      case BlankLink: return NavigationRequest{"https://example.com/blank", true, true};
      case WindowOpen: return NavigationRequest{"https://example.com/open", true, true};
      // A change of location made while a click is handled: WebKit marks it as the user's.
      case Location: return NavigationRequest{"https://example.com/location", false, true};
      // The shell's open asks as a new window the user wants; only the allowance knows of a gesture.
      case ShellOpen: return NavigationRequest{"https://example.com/shell", true, true};
      case BadShellUrl: return NavigationRequest{"file:///etc/passwd", true, true};
      case ScriptedOpen: return NavigationRequest{"https://example.com/scripted", true, false};
      case FileLink: return NavigationRequest{"file:///etc/passwd", false, true};
      case Gesture: break;
    }
    return NavigationRequest{};
  };
  struct Case {
    const char* handler;
    std::vector<Step> steps;
    int opened;
  } cases[] = {
      {"three a.click() in one click", {Gesture, BlankLink, BlankLink, BlankLink}, 1},
      {"window.open, a.click() and a location change", {Gesture, WindowOpen, Link, Location}, 1},
      {"shell open twice", {Gesture, ShellOpen, ShellOpen}, 1},
      {"a link, then the shell", {Gesture, Link, ShellOpen}, 1},
      {"no gesture at all", {ShellOpen, Link, WindowOpen}, 0},
      {"a gesture per URL", {Gesture, ShellOpen, Gesture, Link, Gesture, WindowOpen}, 3},
      {"two gestures, then two URLs", {Gesture, Gesture, ShellOpen, ShellOpen}, 1},
      {"refused URLs spend nothing", {Gesture, FileLink, BadShellUrl, ScriptedOpen, ShellOpen}, 1},
  };
  for (const auto& c : cases) {
    GestureAllowance allowance;
    int opened = 0;
    int refused_for_gesture = 0;
    for (const auto step : c.steps) {
      if (step == Gesture) {
        allowance.gesture();
        continue;
      }
      const auto decision = decide_outbound(request_for(step), kOrigin, allowance);
      if (decision == NavigationDecision::OpenExternally) ++opened;
      if (decision == NavigationDecision::RefuseNoGesture) ++refused_for_gesture;
    }
    EXPECT_EQ(opened, c.opened) << c.handler;
    // Whatever the policy would have sent out beyond the one URL is refused for want of a gesture.
    int would_leave = 0;
    for (const auto step : c.steps)
      if (step != Gesture && decide_navigation(request_for(step), kOrigin) == NavigationDecision::OpenExternally)
        ++would_leave;
    EXPECT_EQ(refused_for_gesture, would_leave - c.opened) << c.handler;
  }
}

// A gesture is good for a few seconds, like the web's transient user activation: a script that
// waits after a click cannot spend it later, whichever way out it takes.
TEST(GestureAllowance, AGestureExpiresAfterAFewSeconds) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  struct Case {
    const char* what;
    std::vector<milliseconds> gestures_at;  // since the start, in order
    std::vector<milliseconds> asks_at;      // each ask for one URL out, after every gesture before it
    std::vector<bool> opened;
  } cases[] = {
      {"at once", {milliseconds(0)}, {milliseconds(0)}, {true}},
      {"just within the lifespan", {milliseconds(0)}, {kGestureLifespan}, {true}},
      {"just past it", {milliseconds(0)}, {kGestureLifespan + milliseconds(1)}, {false}},
      {"10 s later", {milliseconds(0)}, {seconds(10)}, {false}},
      {"60 s later", {milliseconds(0)}, {seconds(60)}, {false}},
      {"spent once, asked again at once", {milliseconds(0)}, {seconds(1), seconds(1)}, {true, false}},
      {"an expired gesture is not revived by a later ask", {milliseconds(0)}, {seconds(6), seconds(7)}, {false, false}},
      {"a newer gesture counts from itself", {milliseconds(0), seconds(4)}, {seconds(8)}, {true}},
      {"a fresh gesture after an expired one", {milliseconds(0), seconds(20)}, {seconds(10), seconds(21)}, {false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    auto now = start;
    GestureAllowance allowance([&now] { return now; });
    std::size_t next_gesture = 0;
    std::vector<bool> opened;
    for (const auto at : c.asks_at) {
      while (next_gesture < c.gestures_at.size() && c.gestures_at[next_gesture] <= at) {
        now = start + c.gestures_at[next_gesture++];
        allowance.gesture();
      }
      now = start + at;
      // The shell's open and a window.open the user asked for draw on it alike.
      const NavigationRequest request{"https://example.com/out", true, true};
      opened.push_back(decide_outbound(request, kOrigin, allowance) == NavigationDecision::OpenExternally);
    }
    EXPECT_EQ(opened, c.opened);
  }
}

}  // namespace
}  // namespace quelvo::framework
