/*
 * Decodes one brotli stream in a single call into a buffer sized from the recorded length, and
 * accepts the result only if input and output both come out exactly even.
 */
#include "framework/assets/brotli_decode.hpp"

#include <brotli/decode.h>

#include <memory>

namespace quelvo::assets {
namespace {

// Lets unique_ptr free the decoder on every return path, including the early failures.
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed,
                                                           std::size_t expected_size) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  // One spare byte lets the decoder tell us when the stream is longer than recorded.
  std::vector<std::uint8_t> out(expected_size + 1);
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_out = out.size();
  std::uint8_t* next_out = out.data();
  const BrotliDecoderResult result =
      BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
  // A cut-off stream asks for more input and one that overflows the buffer asks for more output;
  // neither is a success. Input left over after a success means extra bytes follow the stream.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  const std::size_t produced = out.size() - available_out;
  // With an expected size of 10 the buffer holds 11: one byte left over gives 10, while a full
  // buffer gives 11 and fails.
  if (produced != expected_size) return std::nullopt;
  out.resize(produced);
  return out;
}

}  // namespace quelvo::assets
