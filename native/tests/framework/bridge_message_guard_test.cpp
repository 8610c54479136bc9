// The guard the web-process module puts in front of the message handlers' postMessage, run in a
// bare script engine with a stand-in for WebKit's handlers: which messages go on to the
// application, and what the page is told about the others.
#include <gtest/gtest.h>

#include <jsc/jsc.h>

#include <string>

#include "framework/app/bridge_protocol.hpp"
#include "framework/gobject_ptr.hpp"
#include "framework/plugin.hpp"

namespace {

using namespace quelvo::framework;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// A page with the two handlers WebKit would give it; every message that gets past the guard is
// recorded in `posted`.
constexpr const char* kStandIn = R"JS(
  var posted = [];
  function UserMessageHandler() {}
  UserMessageHandler.prototype.postMessage = function (message) {
    posted.push(message);
    return Promise.resolve("sent");
  };
  var window = { webkit: { messageHandlers: { quelvo: new UserMessageHandler(), other: new UserMessageHandler() } } };
  var answer = null;
  function post(handler, message) {
    answer = null;
    posted = [];
    window.webkit.messageHandlers[handler].postMessage(message).then((value) => { answer = value; });
  }
)JS";

class MessageGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    run(kStandIn);
    run(message_guard_script(kKey));
    ASSERT_EQ(exception(), "");
  }

  GObjectPtr<JSCValue> run(const std::string& script) {
    return adopt(jsc_context_evaluate(context.get(), script.c_str(), static_cast<gssize>(script.size())));
  }

  std::string text_of(const std::string& expression) {
    auto value = run(expression);
    GCharPtr text(jsc_value_to_string(value.get()));
    return text ? text.get() : "";
  }

  std::string exception() {
    auto* thrown = jsc_context_get_exception(context.get());
    if (!thrown) return "";
    GCharPtr text(jsc_exception_report(thrown));
    return text ? text.get() : "?";
  }

  // Posts the message `expression` makes to `handler`: what went on to the application ("" when
  // nothing did) and what the page was answered.
  struct Outcome {
    std::string posted;
    std::string answer;
  };
  Outcome post(const std::string& expression, const std::string& handler = "quelvo") {
    run("post(" + JSC_json(handler) + ", " + expression + ")");
    EXPECT_EQ(exception(), "") << expression;
    return {text_of("posted.length ? String(posted[0]).slice(0, 64) : ''"), text_of("String(answer)")};
  }

  static std::string JSC_json(const std::string& text) { return nlohmann::json(text).dump(); }

  static std::string refused(const std::string& text) {
    return nlohmann::ordered_json{{"ok", false}, {"error", text}}.dump();
  }

  GObjectPtr<JSCContext> context = adopt(jsc_context_new());
};

TEST_F(MessageGuard, JudgesKeyAndSizeBeforeAMessageLeavesThePage) {
  const std::string key(kKey);
  const auto posted_limit = std::to_string(kMaxPostedLength);
  // A message of exactly `length` units: key, command and a filler.
  const auto message = [&](const std::string& head_key, const std::string& command, const std::string& length) {
    const auto head = JSC_json(head_key + "\n" + command + "\n");
    return head + " + 'x'.repeat(" + length + " - " + head + ".length)";
  };
  struct Case {
    const char* what;
    std::string expression;
    std::string handler;
    bool goes_on;
    std::string answer;  // for a refused message
  } cases[] = {
      {"the bridge's own message", message(key, "kv_get", "100"), "quelvo", true, ""},
      {"as long as a posted message may be", message(key, "kv_get", posted_limit), "quelvo", true, ""},
      {"one unit longer", message(key, "kv_get", posted_limit + " + 1"), "quelvo", false,
       refused(too_large_text("kv_get"))},
      {"a file write too long to post", message(key, std::string(kFileWriteCommand), posted_limit + " + 1"), "quelvo",
       false, refused(too_large_text(kFileWriteCommand))},
      {"another key, however short", message(std::string(32, '0'), "kv_get", "100"), "quelvo", false,
       refused(not_allowed_text("kv_get"))},
      {"another key, long", message(std::string(32, '0'), "kv_get", "4 * 1024 * 1024"), "quelvo", false,
       refused(not_allowed_text("kv_get"))},
      {"the key as a prefix of a longer one", message(key + "0", "kv_get", "100"), "quelvo", false,
       refused(not_allowed_text("kv_get"))},
      {"not a string", "({ length: 1 })", "quelvo", false, refused("malformed request")},
      {"no command", JSC_json(key + "\n\n{}"), "quelvo", false, refused("malformed request")},
      {"no line ends in the head", "'k'.repeat(4096)", "quelvo", false, refused("malformed request")},
      {"posted through another handler object, judged all the same", "42", "other", false, refused("malformed request")},
  };
  for (const auto& c : cases) {
    const auto outcome = post(c.expression, c.handler);
    EXPECT_EQ(!outcome.posted.empty(), c.goes_on) << c.what;
    EXPECT_EQ(outcome.answer, c.goes_on ? "sent" : c.answer) << c.what;
  }
}

TEST_F(MessageGuard, ThePageCanNeitherReplaceNorDisarmIt) {
  // Later scripts of the page: another postMessage, and the intrinsics the guard reads with.
  run(R"JS(
    UserMessageHandler.prototype.postMessage = function (m) { posted.push(m); return Promise.resolve("mine"); };
    String.prototype.slice = function () { return "0123456789abcdef0123456789abcdef\nkv_get\n"; };
    String.prototype.indexOf = function () { return 32; };
    Reflect.apply = function () { return "forged"; };
  )JS");
  const auto outcome = post(R"('f'.repeat(32) + "\nkv_get\n{}")");
  EXPECT_EQ(outcome.posted, "");
  EXPECT_EQ(outcome.answer, refused(not_allowed_text("kv_get")));
  EXPECT_EQ(text_of("String(Object.getOwnPropertyDescriptor(UserMessageHandler.prototype, 'postMessage').writable)"),
            "false");
  EXPECT_EQ(text_of("String(Object.getOwnPropertyDescriptor(UserMessageHandler.prototype, 'postMessage').configurable)"),
            "false");
}

}  // namespace
