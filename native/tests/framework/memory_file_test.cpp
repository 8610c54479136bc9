#include <gtest/gtest.h>

#include <string>

#include "framework/app/memory_file.hpp"

namespace quelvo::framework {
namespace {

TEST(MemoryFile, GivesBackEveryByteItWasGiven) {
  std::string long_text(3u * 1024u * 1024u + 7u, '\0');
  for (std::size_t i = 0; i < long_text.size(); ++i) long_text[i] = static_cast<char>((i * 31 + (i >> 8)) & 255);
  for (const std::string& text : {std::string(), std::string("{\"ok\":true}\n\0\x01\xff", 15), long_text}) {
    auto file = write_memory_file(text);
    ASSERT_TRUE(file);
    EXPECT_EQ(read_memory_file(file.value().get(), text.size()), text);
    // Read again: by position, whatever the descriptor's offset.
    EXPECT_EQ(read_memory_file(file.value().get(), text.size()), text);
    // Asked for more than it holds: what it holds.
    EXPECT_EQ(read_memory_file(file.value().get(), text.size() + 10), text);
  }
  EXPECT_EQ(read_memory_file(nullptr, 4), "");
}

}  // namespace
}  // namespace quelvo::framework
