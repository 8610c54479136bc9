#include <gtest/gtest.h>

#include "framework/app/bridge_protocol.hpp"
#include "framework/ipc.hpp"

using quelvo::ipc::Reply;

TEST(BridgeMessage, ParsesWellFormedRequestsAndRefusesTheRest) {
  auto ok = quelvo::framework::parse_bridge_message(R"({"key":"k","cmd":"kv_get","args":{"key":"a"}})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok.value().command, "kv_get");
  EXPECT_EQ(ok.value().args["key"], "a");

  auto no_args = quelvo::framework::parse_bridge_message(R"({"key":"k","cmd":"platform_info"})");
  ASSERT_TRUE(no_args);
  EXPECT_TRUE(no_args.value().args.is_object());

  for (const char* bad : {"", "[]", "not json", R"({"cmd":"x"})", R"({"key":"k"})", R"({"key":1,"cmd":"x"})",
                          R"({"key":"k","cmd":"x","args":[1]})"})
    EXPECT_FALSE(quelvo::framework::parse_bridge_message(bad)) << bad;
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
