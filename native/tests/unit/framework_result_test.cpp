#include <gtest/gtest.h>

#include <string>

#include "framework/result.hpp"

namespace quelvo {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return Error{std::string("not a digit: ") + c};
  return c - '0';
}

// Two digits as a number; the first failure ends the function with its own text.
Result<int> two_digits(const char* text, int& evaluated) {
  const int tens = QUELVO_TRY((++evaluated, parse_digit(text[0])));
  const int ones = QUELVO_TRY((++evaluated, parse_digit(text[1])));
  return tens * 10 + ones;
}

Status check_both(const char* text) {
  QUELVO_TRY(parse_digit(text[0]));
  QUELVO_TRY(parse_digit(text[1]));
  return ok_status();
}

TEST(Try, PassesValuesOnAndReturnsTheFirstErrorOnce) {
  struct Case {
    const char* text;
    int value;              // when ok
    const char* error;      // nullptr when ok
    int evaluations;        // each operand is evaluated once, and none after a failure
  } cases[] = {
      {"42", 42, nullptr, 2},
      {"x2", 0, "not a digit: x", 1},
      {"4y", 0, "not a digit: y", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int evaluated = 0;
    const auto result = two_digits(c.text, evaluated);
    EXPECT_EQ(evaluated, c.evaluations);
    ASSERT_EQ(result.ok(), c.error == nullptr);
    if (c.error)
      EXPECT_EQ(result.error(), c.error);
    else
      EXPECT_EQ(result.value(), c.value);
    const auto status = check_both(c.text);
    EXPECT_EQ(status.ok(), c.error == nullptr);
  }
}

TEST(Try, MovesTheValueOut) {
  auto make = [] { return Result<std::unique_ptr<int>>(std::make_unique<int>(7)); };
  auto take = [&]() -> Result<int> {
    auto owned = QUELVO_TRY(make());
    return *owned;
  };
  EXPECT_EQ(take().value(), 7);
}

}  // namespace
}  // namespace quelvo
