#include <gtest/gtest.h>

#include "framework/ipc_args.hpp"

namespace quelvo::ipc {
namespace {

using nlohmann::json;

struct StringCase {
  const char* name;
  json args;
  bool ok;
  const char* expected;  // the value, or a fragment of the rejection
};

TEST(StringArg, TableOfArgumentShapes) {
  const StringCase cases[] = {
      {"present", json{{"key", "a"}}, true, "a"},
      {"empty text is a value", json{{"key", ""}}, true, ""},
      {"extra keys are ignored", json{{"key", "a"}, {"other", 1}}, true, "a"},
      {"missing", json::object(), false, "missing required key key"},
      {"other key only", json{{"Key", "a"}}, false, "missing required key key"},
      {"number", json{{"key", 5}}, false, "invalid type: a number, expected a string"},
      {"null", json{{"key", nullptr}}, false, "invalid type: null, expected a string"},
      {"array", json{{"key", json::array({"a"})}}, false, "invalid type: an array"},
      {"object", json{{"key", json::object()}}, false, "invalid type: an object"},
      {"boolean", json{{"key", true}}, false, "invalid type: a boolean"},
      {"arguments not an object", json::array(), false, "the arguments are an array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto taken = arg<std::string>(c.args, "kv_get", "key");
    ASSERT_EQ(taken.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(taken.value(), c.expected);
    } else {
      EXPECT_NE(taken.error().find(c.expected), std::string::npos) << taken.error();
      // Every rejection names the command and the argument.
      EXPECT_NE(taken.error().find("kv_get"), std::string::npos);
      EXPECT_NE(taken.error().find("argument key"), std::string::npos);
    }
  }
}

TEST(ObjectArg, RejectsNonObjects) {
  EXPECT_TRUE(arg<json>(json{{"req", json{{"url", "x"}}}}, "api_fetch", "req").ok());
  auto wrong = arg<json>(json{{"req", "http://x"}}, "api_fetch", "req");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(),
            "invalid arguments for command api_fetch: argument req: invalid type: a string, expected an object");
}

TEST(CommandNotFound, NamesTheCommand) {
  EXPECT_EQ(command_not_found_message("KV_GET"), "command KV_GET not found");
}

}  // namespace
}  // namespace quelvo::ipc
