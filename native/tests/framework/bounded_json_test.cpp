#include <gtest/gtest.h>

#include <string>

#include "framework/bounded_json.hpp"

namespace quelvo {
namespace {

std::string nested(std::size_t levels, char open = '[', char close = ']') {
  return std::string(levels, open) + std::string(levels, close);
}

TEST(BoundedJson, CountsNestingOutsideStringsOnly) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool within;
  } cases[] = {
      {"", 0, true},
      {"1", 0, true},
      {"[]", 0, false},
      {"[]", 1, true},
      {"[[]]", 1, false},
      {"[{}]", 2, true},
      {R"({"a":[1,{"b":[]}]})", 3, false},
      {R"({"a":[1,{"b":[]}]})", 4, true},
      {"[[],[],[]]", 2, true},  // siblings do not add up
      {R"(["[[[[", "{{{{"])", 1, true},  // brackets inside strings
      {R"(["\"[[[["])", 1, true},  // an escaped quote does not end the string
      {R"(["\\", [[]]])", 2, false},  // an escaped backslash does
      {"]]]][[", 2, true},  // stray closers do not go below zero
      {nested(512), 512, true},
      {nested(513), 512, false},
  };
  for (const auto& c : cases) EXPECT_EQ(json_nesting_within(c.text, c.limit), c.within) << c.text << " / " << c.limit;
}

TEST(BoundedJson, RefusesDeepTextBeforeParsingIt) {
  EXPECT_EQ(parse_bounded_json(nested(100000)).error(), kJsonTooDeepText);
  EXPECT_EQ(parse_bounded_json(nested(100000, '{', '}')).error(), kJsonTooDeepText);
  EXPECT_EQ(parse_bounded_json("{oops").error(), kNotJsonText);
  auto ordered = parse_bounded_json<nlohmann::ordered_json>(R"({"b":1,"a":2})");
  ASSERT_TRUE(ordered);
  EXPECT_EQ(ordered.value().dump(), R"({"b":1,"a":2})");
  // A value at the limit can be copied and printed.
  auto deepest = parse_bounded_json(nested(512));
  ASSERT_TRUE(deepest);
  const auto copy = deepest.value();
  EXPECT_EQ(copy.dump().size(), 1024u);
}

}  // namespace
}  // namespace quelvo
