/*
 * Turns the first answer to a request into one call of its sink. Each way of answering builds a
 * Reply and passes it to send, where an atomic flag lets one through. Flag and sink share a heap
 * State that moves with the Responder.
 */
#include "framework/ipc.hpp"

#include <atomic>
#include <utility>

namespace quelvo::ipc {

struct Responder::State {
  Sink sink;
  std::atomic<bool> answered{false};
};

Responder::Responder(Sink sink) : state_(std::make_unique<State>()) { state_->sink = std::move(sink); }

Responder::Responder(Responder&&) noexcept = default;

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    // The request held so far loses its Responder here, so it is rejected before its state is
    // replaced.
    if (state_ && !state_->answered.load()) reject(kNoAnswerText);
    state_ = std::move(other.state_);
  }
  return *this;
}

Responder::~Responder() {
  if (state_ && !state_->answered.load()) reject(kNoAnswerText);
}

void Responder::resolve(nlohmann::ordered_json value) { send(Reply{true, std::move(value)}); }

void Responder::resolve_with_text(nlohmann::ordered_json value, std::string key, std::string text) {
  send(Reply{true, std::move(value), std::move(key), std::move(text)});
}

void Responder::reject(std::string message) { send(Reply{false, nlohmann::ordered_json(std::move(message))}); }

void Responder::send(Reply reply) {
  if (!state_) return;  // moved-from
  bool expected = false;
  // Of two threads answering at once, one wins the exchange; the other's reply is dropped.
  if (!state_->answered.compare_exchange_strong(expected, true)) return;
  if (state_->sink) state_->sink(std::move(reply));
}

void answer(Responder& responder, Result<nlohmann::ordered_json> result) {
  if (result)
    responder.resolve(std::move(result.value()));
  else
    responder.reject(result.error());
}

}  // namespace quelvo::ipc
