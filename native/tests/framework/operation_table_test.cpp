/*
 * Follows requests through the operation table. A command such as plugin:shell|open is turned into
 * the key shell:open, put to the access check and then looked up among the registered operations,
 * while a command without the plugin prefix goes to the command handler. Each path has to end in
 * one reply, including those for refused, unknown and throwing operations.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "framework/app/operation_table.hpp"

namespace quelvo::framework {
namespace {

// Sends one command as the page "main" and returns its reply. The callback fills a local by
// reference, so the answer must arrive before the table's dispatch returns; otherwise the result
// is the failed reply "no reply".
ipc::Reply dispatch(const OperationTable& table, const std::string& command, const AccessCheck& access,
                    const CommandHandler& commands) {
  ipc::Request request;
  request.command = command;
  request.window_label = request.webview_label = "main";
  request.origin = "quelvo-app://localhost";
  std::optional<ipc::Reply> reply;
  table.dispatch(std::move(request), ipc::Responder([&](ipc::Reply r) { reply = std::move(r); }), access, commands);
  return reply.value_or(ipc::Reply{false, "no reply"});
}

TEST(OperationTable, RoutesEachRequestToOneAnswer) {
  OperationTable table;
  auto shell = table.registrar("shell");
  shell.add("open", [](const ipc::Request& request, ipc::Responder responder) { responder.resolve(request.command); });
  // The responder is taken by value, so it is destroyed unanswered as the exception leaves the
  // operation.
  shell.add("explode", [](const ipc::Request&, ipc::Responder) { throw std::runtime_error("boom"); });
  // Allows shell:missing although no such operation is registered, so that this case passes the
  // access check and shows the lookup's own error.
  const AccessCheck access = [](std::string_view key, std::string_view, std::string_view) -> std::optional<std::string> {
    if (key == "shell:open" || key == "shell:explode" || key == "shell:missing") return std::nullopt;
    return std::string(key) + " not allowed";
  };
  // Prefixes its answer, so a reply shows whether the handler or an operation produced it.
  const CommandHandler commands = [](ipc::Request request, ipc::Responder responder) {
    responder.resolve("command " + request.command);
  };

  struct Case {
    const char* command;
    bool ok;
    const char* value;
  } cases[] = {
      {"plugin:shell|open", true, "plugin:shell|open"},
      {"plugin:dialog|open", false, "dialog:open not allowed"},  // refused before any lookup
      {"plugin:shell|missing", false, "shell:missing is not supported"},
      {"plugin:shell", false, "unknown command plugin:shell"},
      {"kv_get", true, "command kv_get"},
      // An operation that throws is answered by its dropped responder; the throw goes no further.
      {"plugin:shell|explode", false, ipc::kNoAnswerText},
  };
  // kv_get succeeds although the access check above would refuse any key but its three, so plain
  // commands are not held back by that check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto reply = dispatch(table, c.command, access, commands);
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(reply.value, c.value);
  }
  // With an empty handler, a plain command is answered with an error instead of being called.
  EXPECT_EQ(dispatch(table, "kv_get", access, nullptr).value, "command kv_get not found");
}

}  // namespace
}  // namespace quelvo::framework
