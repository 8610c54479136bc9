// Secret-store commands against a real Secret Service. These suites are run by ctest under
// keyring/with-keyring.sh (Keyring*) and keyring/without-secret-service.sh or with no bus at
// all (NoSecretService*); the plain unit run filters them out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands/command_dispatcher.hpp"
#include "commands/secret_store.hpp"
#include "config/app_config.hpp"
#include "commands_test_support.hpp"

namespace quelvo::commands {
namespace {

using nlohmann::json;
// The service name this build writes under (the identifier plus the profile's suffix).
const std::string kService = config::secret_service_name(config::build_profile());

// Runs a shell command (secret-tool) and returns its exit status.
int shell(const std::string& command) { return std::system(command.c_str()); }

// `text` with every "$SERVICE" replaced by this build's service name.
std::string with_service(std::string text) {
  for (auto at = text.find("$SERVICE"); at != std::string::npos; at = text.find("$SERVICE", at + kService.size()))
    text.replace(at, 8, kService);
  return text;
}

class Keyring : public ::testing::Test {
 protected:
  ipc::Reply call(std::string command, json args) {
    testing::ReplyLog log;
    handler(testing::request(std::move(command), std::move(args)), log.responder());
    auto replies = log.wait_for(1);
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? ipc::Reply{false, "no reply"} : replies.front().reply;
  }

  framework::CommandHandler handler = make_command_dispatcher(
      {std::make_shared<plugins::fs::RuntimeScope>(), desktop_secret_store(), "quelvo-app://localhost", nullptr});
};

TEST_F(Keyring, RoundTripsKeepNullEmptyAndTextApart) {
  const std::string key = "quelvo.tokens.access";
  EXPECT_EQ(call("kv_get", json{{"key", key}}).value, nullptr);  // never set: null, not an error

  ASSERT_TRUE(call("kv_set", json{{"key", key}, {"value", ""}}).ok);
  auto empty = call("kv_get", json{{"key", key}});
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.value, "");

  ASSERT_TRUE(call("kv_set", json{{"key", key}, {"value", "first"}}).ok);
  ASSERT_TRUE(call("kv_set", json{{"key", key}, {"value", "second ✓ ключ"}}).ok);
  // One entry holds the second value (two entries would make the read an error).
  EXPECT_EQ(call("kv_get", json{{"key", key}}).value, "second ✓ ключ");

  EXPECT_EQ(call("kv_delete", json{{"key", key}}).value, nullptr);
  EXPECT_EQ(call("kv_get", json{{"key", key}}).value, nullptr);
  auto again = call("kv_delete", json{{"key", key}});  // absent delete is success, twice
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(again.value, nullptr);
}

TEST_F(Keyring, EntryIsFoundByItsAttributesAndCarriesTheLabel) {
  ASSERT_TRUE(call("kv_set", json{{"key", "quelvo.idp"}, {"value", "v1"}}).ok);
  // What another client sees: service, user name and target.
  EXPECT_EQ(shell(with_service("test \"$(secret-tool lookup service $SERVICE username quelvo.idp target default)\" = v1")), 0);
  // The item carries the label and this client's own attribute.
  EXPECT_EQ(shell(with_service("secret-tool search --all service $SERVICE username quelvo.idp 2>&1 | grep -q "
                  "'label = quelvo.idp@$SERVICE:default (quelvo-desktop v2.0.0)'")),
            0);
  EXPECT_EQ(shell(with_service("secret-tool search --all service $SERVICE username quelvo.idp 2>&1 | grep -q "
                  "'attribute.application = quelvo-desktop'")),
            0);
  EXPECT_EQ(secret_store::entry_label(kService, "quelvo.idp"),
            with_service("quelvo.idp@$SERVICE:default (quelvo-desktop v2.0.0)"));
  // An entry written elsewhere with the same three attributes is read and updated in place.
  ASSERT_EQ(shell(with_service("printf outside | secret-tool store --label other service $SERVICE "
                  "username written.elsewhere target default")),
            0);
  EXPECT_EQ(call("kv_get", json{{"key", "written.elsewhere"}}).value, "outside");
  ASSERT_TRUE(call("kv_set", json{{"key", "written.elsewhere"}, {"value", "updated"}}).ok);
  EXPECT_EQ(call("kv_get", json{{"key", "written.elsewhere"}}).value, "updated");
}

TEST_F(Keyring, KeysAreTakenExactly) {
  ASSERT_TRUE(call("kv_set", json{{"key", ""}, {"value", "empty key"}}).ok);
  ASSERT_TRUE(call("kv_set", json{{"key", "Case"}, {"value", "upper"}}).ok);
  EXPECT_EQ(call("kv_get", json{{"key", ""}}).value, "empty key");
  EXPECT_EQ(call("kv_get", json{{"key", "case"}}).value, nullptr);
  EXPECT_EQ(call("kv_get", json{{"key", "Case "}}).value, nullptr);
}

TEST_F(Keyring, BadInputIsRejectedAndWritesNothing) {
  struct Case {
    const char* command;
    json args;
  };
  const Case cases[] = {
      {"kv_set", json{{"key", "bad.input"}}},
      {"kv_set", json{{"key", "bad.input"}, {"value", 7}}},
      {"kv_set", json{{"key", 1}, {"value", "v"}}},
      {"kv_set", json{{"key", std::string("bad\0input", 9)}, {"value", "v"}}},
      {"kv_get", json{{"key", json::object()}}},
      {"kv_delete", json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + std::string(" ") + c.args.dump());
    auto reply = call(c.command, c.args);
    EXPECT_FALSE(reply.ok);
    EXPECT_FALSE(reply.value.get<std::string>().empty());
  }
  EXPECT_EQ(call("kv_get", json{{"key", "bad.input"}}).value, nullptr);
  EXPECT_EQ(call("kv_get", json{{"key", "bad"}}).value, nullptr);
}

TEST_F(Keyring, SeveralMatchesAndNonUtf8SecretsAreErrors) {
  ASSERT_EQ(shell(with_service("printf one | secret-tool store --label a service $SERVICE username dup target default "
                  "application one && printf two | secret-tool store --label b service $SERVICE "
                  "username dup target default application two")),
            0);
  for (const char* command : {"kv_get", "kv_set", "kv_delete"}) {
    SCOPED_TRACE(command);
    auto reply = call(command, json{{"key", "dup"}, {"value", "v"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "secret store: 2 entries match this key; expected one");
  }

  ASSERT_EQ(shell(with_service("printf '\\377\\376' | secret-tool store --label c service $SERVICE username binary "
                  "target default")),
            0);
  auto binary = call("kv_get", json{{"key", "binary"}});
  EXPECT_FALSE(binary.ok);
  EXPECT_EQ(binary.value, "secret store: the stored secret is not valid UTF-8 text");
}

TEST(NoSecretService, AllThreeCommandsReject) {
  // Bounded by the D-Bus connection or call timeout; the test asserts only the outcome.
  auto handler = make_command_dispatcher(
      {std::make_shared<plugins::fs::RuntimeScope>(), desktop_secret_store(), "quelvo-app://localhost", nullptr});
  testing::ReplyLog log;
  handler(testing::request("kv_get", json{{"key", "k"}}), log.responder("get"));
  handler(testing::request("kv_set", json{{"key", "k"}, {"value", "v"}}), log.responder("set"));
  handler(testing::request("kv_delete", json{{"key", "k"}}), log.responder("delete"));
  auto replies = log.wait_for(3);
  ASSERT_EQ(replies.size(), 3u);
  for (const auto& entry : replies) {
    SCOPED_TRACE(entry.tag);
    EXPECT_FALSE(entry.reply.ok);
    const auto text = entry.reply.value.get<std::string>();
    EXPECT_TRUE(text.starts_with("secret store: ")) << text;
    EXPECT_GT(text.size(), std::string("secret store: ").size());
  }
}

}  // namespace
}  // namespace quelvo::commands
