#pragma once
// A value or an error text: how fallible operations report failure at module edges.
//
// QUELVO_TRY(expr) passes a failure on: in a function that returns a Result (or a Status), it
// evaluates `expr` (a Result), returns its error when it failed, and otherwise is its value.
//   auto path = QUELVO_TRY(arg<std::string>(request, "path"));
#include <string>
#include <utility>
#include <variant>

namespace quelvo {

struct Error {
  std::string message;
};

template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  const std::string& error() const { return std::get<Error>(state_).message; }

 private:
  std::variant<T, Error> state_;
};

// For operations that succeed with nothing to return.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace quelvo

// A GNU statement expression (GCC and Clang): the block's last statement is its value.
#define QUELVO_TRY(expression)                                                  \
  ({                                                                            \
    auto quelvo_try_result_ = (expression);                                     \
    if (!quelvo_try_result_) return ::quelvo::Error{quelvo_try_result_.error()}; \
    std::move(quelvo_try_result_.value());                                      \
  })
