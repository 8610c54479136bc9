/*
 * Checks base64 encoding and decoding against fixed examples and against GLib, including which
 * malformed texts the decoder refuses.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <string>

#include "framework/plugins/fs/base64.hpp"

namespace quelvo::plugins::fs {
namespace {

TEST(Base64, KnownVectors) {
  // The explicit length keeps the trailing zero byte in the last case.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xef\x00", 3), "/+8A"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64_encode(bytes), text) << text;
    EXPECT_EQ(base64_decode(text), bytes) << text;
  }
  EXPECT_EQ(base64_decode("Zm8"), "fo");  // padding may be left out
  // Refused are impossible lengths, misplaced padding, the URL-safe alphabet, a newline and an
  // embedded zero byte.
  const std::string refused[] = {"Z", "Zm9vY", "Zm=v", "Z===", "Zm-_", "Zm9v\n", std::string("Zm\0v", 4)};
  for (const auto& text : refused) EXPECT_FALSE(base64_decode(text)) << text;
}

TEST(Base64, AgreesWithGLibForEveryByteAndTailLength) {
  std::string bytes;
  // Lengths 0 to 299 cover the three tail lengths, and since 37 is odd, the formula below runs
  // through all 256 byte values.
  for (int i = 0; i < 300; ++i) {
    gchar* expected = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    EXPECT_EQ(base64_encode(bytes), expected) << "length " << bytes.size();
    EXPECT_EQ(base64_decode(expected), bytes) << "length " << bytes.size();
    g_free(expected);
    bytes.push_back(static_cast<char>((i * 37 + 11) % 256));
  }
}

}  // namespace
}  // namespace quelvo::plugins::fs
