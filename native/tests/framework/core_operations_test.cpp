/*
 * Calls the event and webview operations by name with JSON arguments, with no window or page
 * behind them. The registration functions add their operations to Operations, whose call method
 * builds a request and hands back the reply. What an accepted operation does shows up in
 * RecordingApp, in the EventRegistry or in the list of created windows, so the tests check both
 * the reply and its effect. Registration has to come first, because call finds operations by the
 * name they were added under.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/core_operations.hpp"
#include "framework/app/event_registry.hpp"

namespace quelvo::framework {
namespace {

using nlohmann::json;

// Records what the operations ask of the application.
class RecordingApp : public AppHandle {
 public:
  struct Emitted {
    std::string target;  // empty: every page
    std::string event;
    json payload;
  };
  // Kept in call order, which lets the event test match each accepted emit by index.
  std::vector<Emitted> emitted;

  // There are no windows here: both lookups give null and the label list is empty, so only
  // operations that manage without a widget can be tested with this class.
  GtkWindow* window(std::string_view) const override { return nullptr; }
  WebKitWebView* webview(std::string_view) const override { return nullptr; }
  std::vector<std::string> window_labels() const override { return {}; }
  void emit(std::string event, json payload) override { emitted.push_back({"", std::move(event), std::move(payload)}); }
  void emit_to(std::string target, std::string event, json payload) override {
    emitted.push_back({std::move(target), std::move(event), std::move(payload)});
  }
  const AppIdentity& identity() const override { return identity_; }
  const authority::Authority& authority() const override { return authority_; }
  const std::vector<std::string>& argv() const override { return argv_; }
  // Runs done before returning, always with an error, so a caller waiting for the outcome gets one
  // at once.
  void open_in_browser(std::string_view, const std::string&, std::function<void(Status)> done) override {
    done(Error{"no system browser here"});
  }
  void exit(int) override {}

 private:
  // Held as members because the getters return references, which stay valid only as long as this
  // object does.
  AppIdentity identity_;
  authority::Authority authority_{{}, "quelvo-app://localhost"};
  std::vector<std::string> argv_;
};

// Stores each operation under its name; adding the same name again replaces the earlier one.
class Operations : public OperationRegistrar {
 public:
  void add(std::string name, Operation op) override { ops_[name] = std::move(op); }

  // Runs one operation as the page called label and returns its answer. The name must be
  // registered, since at() throws std::out_of_range otherwise. An operation that has not answered
  // by the time it returns yields the failed reply "no reply".
  ipc::Reply call(const std::string& name, json args, const std::string& label = "main") {
    ipc::Request request;
    request.command = name;
    request.args = std::move(args);
    request.window_label = request.webview_label = label;
    std::optional<ipc::Reply> reply;
    // The callback writes to the local reply by reference, so it suits only operations that finish
    // with their responder before returning; one kept for later would write to a variable that is
    // gone.
    ops_.at(name)(request, ipc::Responder([&](ipc::Reply r) { reply = std::move(r); }));
    return reply.value_or(ipc::Reply{false, "no reply"});
  }

 private:
  std::map<std::string, Operation> ops_;
};

TEST(EventOperations, ListenEmitAndUnlistenWithCheckedArguments) {
  EventRegistry events;
  RecordingApp app;
  Operations ops;
  // events and app are declared before ops and so are destroyed after it, which keeps them alive
  // for as long as the operations registered with them.
  register_event_operations(ops, events, app);

  struct Case {
    const char* operation;
    // The JSON library turns a brace list made up of pairs that start with a string into an
    // object, and other lists into an array: {{"event", "e"}} is an object, {1, 2} an array.
    json args;
    const char* rejection;  // nullptr: accepted
  } cases[] = {
      {"listen", {{"event", "deep-link-args"}, {"handler", 3}}, nullptr},
      {"listen", {{"event", "bad name"}, {"handler", 3}}, "invalid event name: bad name"},
      {"listen", {{"event", 5}, {"handler", 3}}, "invalid event name: "},
      {"listen", {{"event", "e"}}, "listen needs a handler id"},
      {"listen", {{"event", "e"}, {"handler", -1}}, "listen needs a handler id"},
      {"unlisten", {{"eventId", "1"}}, "unlisten needs an eventId"},
      {"emit", {{"event", "x\");alert(1)//"}}, "invalid event name: x\");alert(1)//"},
      {"emit", {{"event", "ping"}, {"payload", {1, 2}}}, nullptr},
      {"emit_to", {{"event", "ping"}, {"target", "viewer-1"}}, nullptr},
      {"emit_to", {{"event", "ping"}, {"target", {{"label", "viewer-2"}}}}, nullptr},
      {"emit_to", {{"event", "ping"}, {"target", {{"kind", "any"}}}}, "emit_to needs a target label"},
      {"emit_to", {{"event", "ping"}}, "emit_to needs a target label"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.args.dump());
    // The cases share one registry and one app, so their effects add up: one accepted listen and
    // three accepted emits remain for the checks after the loop.
    const auto reply = ops.call(c.operation, c.args);
    EXPECT_EQ(reply.ok, c.rejection == nullptr) << reply.value;
    // Accepted cases carry a null pointer, which must not reach the comparison, where it would be
    // read as a string.
    if (c.rejection) {
      EXPECT_EQ(reply.value, c.rejection);
    }
  }

  // Five emit and emit_to cases are refused or accepted without a trace of the refused ones: only
  // the accepted three are recorded. The assertion stops the test before the indexing below could
  // run past the end.
  ASSERT_EQ(app.emitted.size(), 3u);
  EXPECT_EQ(app.emitted[0].target, "");
  EXPECT_EQ(app.emitted[0].payload, json({1, 2}));
  EXPECT_EQ(app.emitted[1].target, "viewer-1");
  // An emit_to without a payload is passed on with JSON null.
  EXPECT_EQ(app.emitted[1].payload, nullptr);
  // The target was given as an object here, and its label field became the plain target string.
  EXPECT_EQ(app.emitted[2].target, "viewer-2");

  // The one accepted listen is registered for the calling page and can be removed by its id.
  const auto listeners = events.listeners_of("deep-link-args", std::nullopt);
  ASSERT_EQ(listeners.size(), 1u);
  EXPECT_EQ(listeners[0].handler_id, 3u);
  // The call runs under the default label "main", the same page that listened, and passes the id
  // as a number; the string "1" was refused above.
  EXPECT_TRUE(ops.call("unlisten", {{"eventId", listeners[0].event_id}}).ok);
  EXPECT_TRUE(events.listeners_of("deep-link-args", std::nullopt).empty());
}

TEST(WebviewOperations, CreatesOnlyWindowsWithValidOptions) {
  std::vector<WindowConfig> created;
  Operations ops;
  // Plays the part of the window creator: it records each config it accepts and refuses the label
  // "taken", to show that its error text reaches the reply unchanged.
  register_webview_operations(ops, "quelvo-app://localhost", [&](const WindowConfig& config) -> Status {
    if (config.label == "taken") return Error{"a window labelled taken already exists"};
    created.push_back(config);
    return ok_status();
  });
  EXPECT_TRUE(ops.call("create-webview-window", {{"options", {{"label", "viewer-1"}, {"url", "/?viewer=a"}}}}).ok);
  ASSERT_EQ(created.size(), 1u);
  // The relative URL was resolved against the origin given at registration before the creator saw
  // it.
  EXPECT_EQ(created[0].url, "quelvo-app://localhost/?viewer=a");

  EXPECT_EQ(ops.call("create-webview-window", {{"options", {{"label", "v"}, {"url", "https://x.test/"}}}}).ok, false);
  EXPECT_EQ(ops.call("create-webview-window", {{"options", nullptr}}).value, "window options must be an object");
  // These options have no url and still get as far as the creator, so the url may be left out.
  EXPECT_EQ(ops.call("create-webview-window", {{"options", {{"label", "taken"}}}}).value,
            "a window labelled taken already exists");
  // Still one: the creator would have accepted and recorded label "v", so the request for the
  // other site was refused before reaching it.
  EXPECT_EQ(created.size(), 1u);
}

}  // namespace
}  // namespace quelvo::framework
