/*
 * Sends requests through the command dispatcher and checks its replies and side effects, with an
 * in-memory store in place of the real secret service. The fixture wires that store and a file
 * scope into one handler; a test sends a command name, JSON arguments and an origin, then waits
 * for the reply to land in a log. The store records its calls, so a test can show that a refused
 * request never got that far. The last test skips the one-at-a-time helper and queues many
 * requests at once to check the reply order.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "commands/command_dispatcher.hpp"
#include "commands_test_support.hpp"

namespace quelvo::commands {
namespace {

using nlohmann::json;
using testing::ReplyLog;
using testing::request;

// An in-memory secret store that records every call.
struct FakeSecrets {
  // Held by the three store callbacks. Tests read the fields without it, so they must do so after
  // the replies they depend on have arrived.
  std::mutex mutex;
  std::map<std::string, std::string> values;
  // Each callback writes its entry before looking at fail_with, so a failed attempt is recorded
  // too.
  std::vector<std::string> calls;
  // While set, all three operations return this text as their error and leave values unchanged.
  std::optional<std::string> fail_with;

  SecretBackend backend() {
    // The callbacks capture this, so the object must stay in place and outlive any handler built
    // from the backend.
    return SecretBackend{
        [this](std::string_view key) -> Result<std::optional<std::string>> {
          std::lock_guard lock(mutex);
          calls.push_back("get " + std::string(key));
          if (fail_with) return Error{*fail_with};
          auto found = values.find(std::string(key));
          // An absent key is a success without a value, which keeps it distinct from a stored
          // empty string.
          if (found == values.end()) return std::optional<std::string>{};
          return std::optional<std::string>(found->second);
        },
        [this](std::string_view key, std::string_view value) -> Status {
          std::lock_guard lock(mutex);
          calls.push_back("set " + std::string(key));
          if (fail_with) return Error{*fail_with};
          values[std::string(key)] = std::string(value);
          return ok_status();
        },
        [this](std::string_view key) -> Status {
          std::lock_guard lock(mutex);
          calls.push_back("delete " + std::string(key));
          if (fail_with) return Error{*fail_with};
          // Erasing an absent key does nothing, so deleting twice still succeeds.
          values.erase(std::string(key));
          return ok_status();
        },
    };
  }
};

class Dispatcher : public ::testing::Test {
 protected:
  // The origin given here equals the default origin of call(), so a request passes the origin
  // check unless a test names another.
  Dispatcher()
      : scope(std::make_shared<plugins::fs::RuntimeScope>()),
        handler(make_command_dispatcher({scope, secrets.backend(), "quelvo-app://localhost", nullptr})) {}

  // Sends one request and waits for its one reply.
  ipc::Reply call(std::string command, json args, std::string origin = "quelvo-app://localhost") {
    ReplyLog log;
    handler(request(std::move(command), std::move(args), std::move(origin)), log.responder());
    auto replies = log.wait_for(1);
    // EXPECT is used because ASSERT needs a function returning void; the fallback below keeps
    // front() off an empty list.
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? ipc::Reply{false, "no reply"} : replies.front().reply;
  }

  // Declared before handler on purpose: members are built in this order and destroyed in reverse,
  // so the store exists before the handler takes its callbacks and is still there when the handler
  // goes.
  FakeSecrets secrets;
  std::shared_ptr<plugins::fs::RuntimeScope> scope;
  framework::CommandHandler handler;
};

TEST_F(Dispatcher, UnknownNamesAreNotFoundAndTouchNothing) {
  // Near misses of real names: other case, a trailing space, an extra letter, a lost underscore,
  // and the empty name. The arguments would suit kv_get, so the name alone causes the refusal.
  for (const char* name : {"KV_GET", "kv_get ", "kv_gets", "kvget", "", "plugin_info", "Platform_info"}) {
    SCOPED_TRACE(name);
    auto reply = call(name, json{{"key", "k"}});
    EXPECT_FALSE(reply.ok);
    // The name is echoed unchanged: "kv_get " gives two spaces before "not found".
    EXPECT_EQ(reply.value, "command " + std::string(name) + " not found");
  }
  EXPECT_TRUE(secrets.calls.empty());
}

TEST_F(Dispatcher, BadArgumentsAreRejectedBeforeTheStoreIsContacted) {
  struct Case {
    const char* command;
    json args;
    const char* rejection;
  };
  const Case cases[] = {
      {"kv_get", json::object(),
       "invalid arguments for command kv_get: argument key: missing required key key"},
      {"kv_get", json{{"key", 42}},
       "invalid arguments for command kv_get: argument key: invalid type: a number, expected a string"},
      {"kv_set", json{{"key", "k"}},
       "invalid arguments for command kv_set: argument value: missing required key value"},
      {"kv_set", json{{"value", "v"}, {"key", nullptr}},
       "invalid arguments for command kv_set: argument key: invalid type: null, expected a string"},
      {"kv_set", json{{"key", "k"}, {"value", json::array()}},
       "invalid arguments for command kv_set: argument value: invalid type: an array, expected a string"},
      {"kv_delete", json{{"keys", "k"}},
       "invalid arguments for command kv_delete: argument key: missing required key key"},
      {"allow_file", json{{"path", 1}},
       "invalid arguments for command allow_file: argument path: invalid type: a number, expected a string"},
      {"api_fetch", json{{"req", "https://x"}},
       "invalid arguments for command api_fetch: argument req: invalid type: a string, expected an object or an array of 4 elements"},
      {"convert_to_pdf", json::object(),
       "invalid arguments for command convert_to_pdf: argument path: missing required key path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + std::string(" ") + c.args.dump());
    auto reply = call(c.command, c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, c.rejection);
  }
  EXPECT_TRUE(secrets.calls.empty());
  EXPECT_TRUE(secrets.values.empty());
}

TEST_F(Dispatcher, SecretCommandsKeepNullAndEmptyTextApart) {
  EXPECT_EQ(call("kv_get", json{{"key", "token"}}).value, nullptr);
  // The extra "ignored" argument does not make the command fail.
  EXPECT_EQ(call("kv_set", json{{"key", "token"}, {"value", ""}, {"ignored", true}}).value, nullptr);
  auto empty = call("kv_get", json{{"key", "token"}});
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.value, "");
  EXPECT_TRUE(call("kv_delete", json{{"key", "token"}}).ok);
  EXPECT_EQ(call("kv_get", json{{"key", "token"}}).value, nullptr);
}

TEST_F(Dispatcher, StoreFailuresBecomeTheRejectionText) {
  // The arguments below are valid, so the request reaches the store and its error text must come
  // back without any prefix.
  secrets.fail_with = "secret store: no Secret Service";
  for (auto [command, args] : {std::pair{"kv_get", json{{"key", "k"}}},
                               std::pair{"kv_set", json{{"key", "k"}, {"value", "v"}}},
                               std::pair{"kv_delete", json{{"key", "k"}}}}) {
    auto reply = call(command, args);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "secret store: no Secret Service");
  }
}

TEST_F(Dispatcher, PlatformInfoIsExactlyThreeKeysInOrder) {
  auto reply = call("platform_info", json::object());
  ASSERT_TRUE(reply.ok);
  // Comparing the dumped text also checks key order. Sorted keys would give arch, family, os, so
  // the reply has to keep insertion order.
  EXPECT_EQ(reply.value.dump(), R"({"os":"linux","arch":"x86_64","family":"unix"})");
}

TEST_F(Dispatcher, AllowFileAddsOneLiteralPath) {
  EXPECT_TRUE(call("allow_file", json{{"path", "/tmp/quelvo-a*[b].txt"}}).ok);
  // The characters * and [b] must match themselves. As a pattern the path would also admit
  // quelvo-aXb.txt, and with just the brackets read as a pattern, quelvo-a*b.txt.
  EXPECT_TRUE(scope->allows("/tmp/quelvo-a*[b].txt"));
  EXPECT_FALSE(scope->allows("/tmp/quelvo-aXb.txt"));
  EXPECT_FALSE(scope->allows("/tmp/quelvo-a*b.txt"));

  auto relative = call("allow_file", json{{"path", "relative/file.txt"}});
  EXPECT_FALSE(relative.ok);
  EXPECT_EQ(relative.value, "the path must be absolute: relative/file.txt");
}

TEST_F(Dispatcher, LongRunningCommandsTakeTheirArguments) {
  auto fetch = call("api_fetch", json::object());
  EXPECT_FALSE(fetch.ok);
  EXPECT_EQ(fetch.value, "invalid arguments for command api_fetch: argument req: missing required key req");
  auto wrong = call("convert_to_pdf", json{{"path", 5}});
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.value, "invalid arguments for command convert_to_pdf: argument path: invalid type: a number, expected a string");
  // A well-formed path passes the argument check, so this error comes from looking for the file.
  auto missing = call("convert_to_pdf", json{{"path", "/nonexistent/quelvo/a.docx"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "no such file: /nonexistent/quelvo/a.docx");
}

TEST_F(Dispatcher, RequestsFromAnotherOriginAreRefusedUntouched) {
  // Command and arguments are valid here, leaving the origin as the sole reason for refusal.
  auto reply = call("kv_set", json{{"key", "k"}, {"value", "v"}}, "https://evil.example");
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.value.get<std::string>().find("kv_set not allowed"), std::string::npos);
  EXPECT_TRUE(secrets.calls.empty());
}

TEST_F(Dispatcher, SimpleCommandRepliesLeaveInArrivalOrder) {
  ReplyLog log;
  const int rounds = 30;
  for (int i = 0; i < rounds; ++i) {
    const std::string key = "k" + std::to_string(i);
    handler(request("kv_set", json{{"key", key}, {"value", std::to_string(i)}}), log.responder("set" + key));
    // Rounds 0, 3, 6 and so on omit the key. Their rejection needs no store access, yet it must
    // not overtake the reply to the kv_set before it.
    handler(request("kv_get", i % 3 ? json{{"key", key}} : json::object()), log.responder("get" + key));
    handler(request("platform_info", json::object()), log.responder("info" + key));
  }
  auto replies = log.wait_for(rounds * 3);
  // Fatal, because the loop below indexes up to replies[89].
  ASSERT_EQ(replies.size(), static_cast<size_t>(rounds * 3));
  for (int i = 0; i < rounds; ++i) {
    const std::string key = "k" + std::to_string(i);
    // Round i owns three slots in sending order: for i = 4 these are 12 (set), 13 (get) and 14
    // (info).
    EXPECT_EQ(replies[i * 3].tag, "set" + key);
    EXPECT_EQ(replies[i * 3 + 1].tag, "get" + key);
    EXPECT_EQ(replies[i * 3 + 1].reply.ok, i % 3 != 0);
    if (i % 3) {
      // The get sees the value set just before it, so the work itself runs in order, not just the
      // replies.
      EXPECT_EQ(replies[i * 3 + 1].reply.value, std::to_string(i));
    }
    EXPECT_EQ(replies[i * 3 + 2].tag, "info" + key);
  }
}

}  // namespace
}  // namespace quelvo::commands
