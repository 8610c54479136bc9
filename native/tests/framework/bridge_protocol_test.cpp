#include <gtest/gtest.h>

#include "framework/app/bridge_protocol.hpp"
#include "framework/ipc.hpp"
#include "framework/web_process/page_file_bytes.hpp"

using quelvo::ipc::Reply;

TEST(BridgeMessage, KeyAndCommandComeBeforeTheArguments) {
  using quelvo::framework::split_bridge_message;
  auto ok = split_bridge_message("k1\nkv_get\n{\"key\":\"a\"}");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok.value().key, "k1");
  EXPECT_EQ(ok.value().command, "kv_get");
  EXPECT_EQ(ok.value().args_text, R"({"key":"a"})");
  // Arguments may hold line breaks of their own; only the first two count.
  auto lines = split_bridge_message("k\nx\n{\"a\":\n1}");
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines.value().args_text, "{\"a\":\n1}");
  for (const char* bad : {"", "k", "k\nkv_get", "\nkv_get\n{}", "k\n\n{}", R"({"key":"k","cmd":"x","args":{}})"})
    EXPECT_FALSE(split_bridge_message(bad)) << bad;
}

TEST(BridgeMessage, ArgumentsAreOneObjectOfBoundedDepth) {
  using quelvo::framework::parse_bridge_args;
  EXPECT_EQ(parse_bridge_args(R"({"key":"a"})", "kv_get").value()["key"], "a");
  EXPECT_EQ(parse_bridge_args("", "platform_info").value(), nlohmann::json::object());
  EXPECT_EQ(parse_bridge_args("null", "platform_info").value(), nlohmann::json::object());
  EXPECT_EQ(parse_bridge_args("[1]", "x").error(), "the arguments of x must be an object");
  EXPECT_EQ(parse_bridge_args("{oops", "x").error(), "malformed request");

  // 100,000 levels once overflowed the stack; the text is now refused before it is parsed.
  const auto deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(parse_bridge_args(deep, "kv_get").error(),
            "invalid arguments for command kv_get: argument args: nested deeper than 512 levels");
  const auto at_limit = "{\"a\":" + std::string(511, '[') + std::string(511, ']') + "}";
  EXPECT_TRUE(parse_bridge_args(at_limit, "kv_get"));
}

TEST(BridgeReply, EncodesValuesInWrittenOrderAndErrorsAsStrings) {
  nlohmann::ordered_json value;
  value["os"] = "linux";
  value["arch"] = "x86_64";
  EXPECT_EQ(quelvo::framework::encode_reply(Reply{true, value}), R"({"ok":true,"value":{"os":"linux","arch":"x86_64"}})");
  EXPECT_EQ(quelvo::framework::encode_reply(Reply{false, "kv_get failed: \"locked\""}),
            R"({"ok":false,"error":"kv_get failed: \"locked\""})");
  // Invalid UTF-8 from a command does not break the reply path.
  EXPECT_NO_THROW(quelvo::framework::encode_reply(Reply{true, std::string("\xff\xfe")}));
}

TEST(BridgeReply, ALongTextFollowsTheJsonUnescaped) {
  nlohmann::ordered_json value;
  value["status"] = 200;
  // Control bytes, quotes, backslashes and line feeds would each grow when escaped as JSON.
  std::string text(1 << 20, '\x01');
  text += "\"\\\n\0end";
  const auto encoded = quelvo::framework::encode_reply(Reply{true, value, "body", text});
  const std::string head = R"({"ok":true,"value":{"status":200},"text":"body"})";
  ASSERT_EQ(encoded.size(), head.size() + 1 + text.size());
  EXPECT_EQ(encoded.substr(0, head.size() + 1), head + "\n");
  EXPECT_EQ(encoded.substr(head.size() + 1), text);
  // A rejection never carries the text.
  EXPECT_EQ(quelvo::framework::encode_reply(Reply{false, "failed", "body", "x"}), R"({"ok":false,"error":"failed"})");
}

TEST(SenderCheck, OnlyAppOriginPagesWithTheBridgeKeyAreAnswered) {
  using quelvo::framework::is_trusted_sender;
  const char* origin = "quelvo-app://localhost";
  struct Case {
    const char* page;
    const char* key;
    bool trusted;
  } cases[] = {
      {"quelvo-app://localhost/index.html", "k1", true},
      {"quelvo-app://localhost/?viewer=a%2Fb.md", "k1", true},
      {"quelvo-app://localhost", "k1", true},
      {"quelvo-app://localhost/index.html", "k2", false},   // wrong key
      {"quelvo-app://localhost/index.html", "", false},     // no key
      {"quelvo-app://localhost.evil/index.html", "k1", false},
      {"quelvo-app://localhostx/", "k1", false},
      {"https://app.localhost/", "k1", false},
      {"about:blank", "k1", false},
      {"", "k1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_trusted_sender(c.page, origin, c.key, "k1"), c.trusted) << c.page << " " << c.key;
  EXPECT_FALSE(is_trusted_sender("quelvo-app://localhost/", origin, "", ""));  // an empty bridge key never matches
}

TEST(BridgeScript, CarriesTheKeyAndIsFreshPerProcess) {
  const auto a = quelvo::framework::random_bridge_key();
  const auto b = quelvo::framework::random_bridge_key();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  const auto script = quelvo::framework::bridge_script(a);
  EXPECT_NE(script.find('"' + a + '"'), std::string::npos);
  EXPECT_EQ(script.find("@KEY@"), std::string::npos);
}

TEST(BridgeMessage, ALongMessageIsRefusedByItsLengthBeforeItIsRead) {
  using namespace quelvo::framework;
  const std::string write(kFileWriteCommand);
  const auto write_limit = max_message_length(kFileWriteCommand);
  const auto other_limit = max_message_length("kv_set");
  ASSERT_LT(other_limit, write_limit);
  struct Case {
    std::size_t length;
    std::string command;
    bool fits;
  } cases[] = {
      {other_limit - 1, "kv_set", true},
      {other_limit, "kv_set", true},
      {other_limit + 1, "kv_set", false},
      {other_limit + 1, write, true},  // file bytes may be far longer than any other message
      {write_limit - 1, write, true},
      {write_limit, write, true},
      // write_limit + 1 is longer than any command accepts: below.
  };
  for (const auto& c : cases) {
    int reads = 0;
    auto head = first_look(c.length, [&] {
      ++reads;
      return "k1\n" + c.command + "\n{";
    });
    // Whatever its command, a message within the longest limit has its head read, and only that.
    ASSERT_TRUE(head) << c.length << " " << c.command;
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(head.value().key, "k1");
    EXPECT_EQ(head.value().command, c.command);
    auto fits = check_message_length(c.length, c.command);
    EXPECT_EQ(fits.ok(), c.fits) << c.length << " " << c.command;
    if (!c.fits) {
      EXPECT_EQ(fits.error(), too_large_text(c.command));
    }
  }

  // Longer than any command accepts: refused on its length alone, its head never read.
  for (const std::size_t huge : {write_limit + 1, std::size_t{1} << 40}) {
    int reads = 0;
    auto head = first_look(huge, [&] {
      ++reads;
      return std::string("k1\n") + write + "\n{";
    });
    ASSERT_FALSE(head);
    EXPECT_EQ(head.error(), kMessageTooLargeText);
    EXPECT_EQ(reads, 0);
  }

  // A head without key and command is malformed, however short the message.
  for (const char* bad : {"", "k1", "k1\nkv_get", "\nkv_get\n{}"})
    EXPECT_EQ(first_look(std::string_view(bad).size(), [bad] { return std::string(bad); }).error(), "malformed request")
        << bad;
}

TEST(BridgeScript, RefusesOverLongMessagesInThePageWithTheNativeTexts) {
  using namespace quelvo::framework;
  const auto script = bridge_script("0123abcd");
  EXPECT_EQ(script.find("@LIMITS@"), std::string::npos);
  for (const auto& text : {std::to_string(max_message_length(kFileWriteCommand)), std::to_string(max_message_length("")),
                           too_large_text(kFileWriteCommand), too_large_text("")})
    EXPECT_NE(script.find(text), std::string::npos) << text;
}

TEST(BridgeReply, LongRepliesAreHandedOverAsBytesOrRefused) {
  using namespace quelvo::framework;
  using C = ReplyCarrier;
  const std::size_t most = quelvo::framework::page_bytes::kMaxBytes;
  struct Case {
    std::size_t length;
    ReplyCarrier carrier;
  } cases[] = {
      {0, C::ScriptString},
      {kHandOverReplyLength - 1, C::ScriptString},
      {kHandOverReplyLength, C::HandedBytes},
      {most, C::HandedBytes},
      // More than the page's process holds: refused, never a script string of that size.
      {most + 1, C::Refused},
      {std::size_t{1} << 40, C::Refused},
  };
  for (const auto& c : cases) EXPECT_EQ(reply_carrier(c.length), c.carrier) << c.length;
  EXPECT_EQ(reply_too_large_text(most + 1),
            "the reply is too large for the page (" + std::to_string(most + 1) + " bytes, at most " + std::to_string(most) + ")");
  // The mark cannot open a reply that goes as a script string.
  EXPECT_NE(encode_reply(Reply{true, "x"}).front(), kHandedReplyMark);
  EXPECT_NE(encode_reply(Reply{false, "x"}).front(), kHandedReplyMark);
}

// What may wait for a page in its web process: bytes and hand-overs are both bounded, so many
// empty hand-overs cannot grow the process any more than a few big ones.
TEST(HandOver, WaitingFilesAreBoundedInBytesAndInNumber) {
  namespace pb = quelvo::framework::page_bytes;
  const std::string too_many = pb::kTooManyWaitingText;
  struct Case {
    std::uint64_t bytes;
    std::size_t files;
    std::uint64_t size;
    std::string refusal;  // empty: it may wait
  } cases[] = {
      {0, 0, 0, ""},
      {0, 0, pb::kMaxBytes, ""},
      {0, 0, pb::kMaxBytes + 1, "malformed message"},
      {pb::kMaxBytes - 10, 3, 10, ""},
      {pb::kMaxBytes - 10, 3, 11, too_many},
      {4 * 50ull << 20, 4, 100ull << 20, too_many},
      {0, pb::kMaxWaitingFiles - 1, 0, ""},
      {0, pb::kMaxWaitingFiles, 0, too_many},  // empty ones count too
      {0, 20000, 0, too_many},
  };
  for (const auto& c : cases) {
    const char* refusal = pb::hand_over_refusal(c.bytes, c.files, c.size);
    EXPECT_EQ(refusal ? refusal : "", c.refusal) << c.bytes << " " << c.files << " " << c.size;
  }
}
