/*
 * Checks how command arguments are read out of JSON: which shapes each requested type accepts and
 * the exact wording of refusals. Reads return a result holding either the value or an error text,
 * and the error names the command and the argument. The same lookup is exercised on bare JSON with
 * a command name, on a whole request, and as a string moved out of a request. Optional reads
 * differ only in how they treat absent and null.
 */
#include <gtest/gtest.h>

#include "framework/ipc_args.hpp"

namespace quelvo::ipc {
namespace {

using nlohmann::json;

// One row of the table below; ok decides whether expected is compared in full with the value or
// only searched for in the error text.
struct StringCase {
  const char* name;
  json args;
  bool ok;
  const char* expected;  // the value, or a fragment of the rejection
};

TEST(StringArg, TableOfArgumentShapes) {
  // Empty text counts as present, and keys are case-sensitive, so Key does not satisfy key. Null
  // is refused as a wrong type, with a different message from a missing key.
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
    // Taking the text out of a request answers the same.
    Request request;
    // The request gets its own copy of the arguments because take_string_arg may empty the string
    // it takes, while the row must stay intact.
    request.command = "kv_get";
    request.args = c.args;
    auto moved = take_string_arg(request, "key");
    ASSERT_EQ(moved.ok(), c.ok);
    // Compares value with value or error with error, so the two readers can't drift apart in
    // wording either.
    EXPECT_EQ(moved.ok() ? moved.value() : moved.error(), taken.ok() ? taken.value() : taken.error());
  }
}

TEST(StringArg, ABigTextIsTakenOutOfTheRequestNotCopied) {
  Request request;
  request.command = "plugin:fs|write-file";
  request.args = {{"path", "/x"}, {"data", std::string(1 << 20, 'A')}};
  // The address must be noted before the take. A string of 1 << 20 characters lives on the heap,
  // and moving it hands over that buffer, so an equal address afterwards proves that no copy was
  // made.
  const char* held = request.args["data"].get_ref<const std::string&>().data();
  auto taken = take_string_arg(request, "data");
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(taken.value().data(), held);
  EXPECT_EQ(taken.value().size(), 1u << 20);
}

TEST(ObjectArg, RejectsNonObjects) {
  EXPECT_TRUE(arg<json>(json{{"req", json{{"url", "x"}}}}, "api_fetch", "req").ok());
  auto wrong = arg<json>(json{{"req", "http://x"}}, "api_fetch", "req");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(),
            "invalid arguments for command api_fetch: argument req: invalid type: a string, expected an object");
}

// Every accepted type: what it takes and how a refusal names what it expected.
TEST(Arg, TypedReadsTable) {
  // In nlohmann's brace syntax a list becomes an object only when each element is a pair starting
  // with a string. So {{"k", 1}} is an object, while {"a", "b"} and {"a", 1} are arrays.
  const json args = {{"text", "a"},        {"flag", true},         {"number", 2.5},   {"count", 7},
                     {"negative", -1},      {"big", 4294967296ULL}, {"object", {{"k", 1}}},
                     {"names", {"a", "b"}}, {"bytes", {0, 255}},    {"mixed", {"a", 1}},
                     {"wide", {0, 256}},    {"nothing", nullptr}};
  // Turns results of different types into plain text, so that refusals for every type fit in one
  // table; an unexpected success shows up as "ok" and fails the search.
  auto reason = [&](auto result) { return result.ok() ? std::string("ok") : result.error(); };
  EXPECT_EQ(arg<bool>(args, "c", "flag").value(), true);
  EXPECT_EQ(arg<double>(args, "c", "number").value(), 2.5);
  EXPECT_EQ(arg<std::uint64_t>(args, "c", "count").value(), 7u);
  EXPECT_EQ(arg<std::uint32_t>(args, "c", "count").value(), 7u);
  EXPECT_EQ(arg<json>(args, "c", "object").value(), (json{{"k", 1}}));
  EXPECT_EQ(arg<std::vector<std::string>>(args, "c", "names").value(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(arg<std::vector<std::uint8_t>>(args, "c", "bytes").value(), (std::vector<std::uint8_t>{0, 255}));

  // Range counts as well as type: 4294967296 is 2^32, one above the largest 32-bit id, 2.5 is not
  // whole, and 256 doesn't fit in a byte. For a bad array element the message names the element's
  // type, not the array's: 1 in mixed is reported as a number.
  struct Refusal {
    std::string result;
    const char* expected;
  } refusals[] = {
      {reason(arg<bool>(args, "c", "text")), "invalid type: a string, expected a boolean"},
      {reason(arg<double>(args, "c", "text")), "expected a number"},
      {reason(arg<std::uint64_t>(args, "c", "negative")), "invalid type: a number, expected an unsigned integer"},
      {reason(arg<std::uint32_t>(args, "c", "big")), "expected a resource id"},
      {reason(arg<std::uint32_t>(args, "c", "number")), "expected a resource id"},
      {reason(arg<json>(args, "c", "names")), "invalid type: an array, expected an object"},
      {reason(arg<std::vector<std::string>>(args, "c", "mixed")), "invalid type: a number, expected an array of strings"},
      {reason(arg<std::vector<std::uint8_t>>(args, "c", "wide")), "invalid type: a number, expected an array of bytes"},
      {reason(arg<std::string>(args, "c", "nothing")), "invalid type: null, expected a string"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.expected);
    EXPECT_NE(r.result.find(r.expected), std::string::npos) << r.result;
    EXPECT_TRUE(r.result.starts_with("invalid arguments for command c: argument ")) << r.result;
  }
}

// Null is accepted here although a plain read of the same type refuses it. A present value of the
// wrong type stays an error, so a caller's mistake is not taken for an omitted argument.
TEST(OptionalArg, AbsentAndNullAreNothingButAWrongTypeIsStillRefused) {
  const json args = {{"title", "t"}, {"empty", nullptr}, {"wrong", 3}};
  EXPECT_EQ(optional_arg<std::string>(args, "c", "title").value(), std::optional<std::string>("t"));
  EXPECT_EQ(optional_arg<std::string>(args, "c", "empty").value(), std::nullopt);
  EXPECT_EQ(optional_arg<std::string>(args, "c", "missing").value(), std::nullopt);
  auto wrong = optional_arg<std::string>(args, "c", "wrong");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "invalid arguments for command c: argument wrong: invalid type: a number, expected a string");
  // Read from a request: the command named is the request's.
  ipc::Request request;
  request.command = "plugin:fs|mkdir";
  request.args = {{"path", 1}};
  // This overload takes no command name and must use the one in the request, including its plugin
  // prefix, in the message.
  EXPECT_EQ(arg<std::string>(request, "path").error(),
            "invalid arguments for command plugin:fs|mkdir: argument path: invalid type: a number, expected a string");
}

TEST(CommandNotFound, NamesTheCommand) {
  // The name is echoed as given, with its capitals kept.
  EXPECT_EQ(command_not_found_message("KV_GET"), "command KV_GET not found");
}

}  // namespace
}  // namespace quelvo::ipc
