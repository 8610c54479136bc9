/*
 * Walks the bytes from left to right, copying a valid sequence whole and putting one U+FFFD in
 * place of a broken one before going on behind it. The overload that takes a string over checks
 * the text first and falls back to the same walk.
 */
#include "commands/lossy_utf8.hpp"

#include <utility>

#include "framework/utf8_text.hpp"

namespace quelvo::commands {

namespace {

// Length of the valid UTF-8 sequence starting at `i`, or 0 with `bad` set to the number of
// bytes that form its longest valid prefix (at least 1).
size_t valid_sequence(std::string_view s, size_t i, size_t& bad) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  // The narrowed second-byte ranges refuse overlong forms, surrogates and code points above
  // U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
  else if (b0 == 0xE0) need = 2, lo = 0xA0;
  else if (b0 >= 0xE1 && b0 <= 0xEC) need = 2;
  else if (b0 == 0xED) need = 2, hi = 0x9F;
  else if (b0 >= 0xEE && b0 <= 0xEF) need = 2;
  else if (b0 == 0xF0) need = 3, lo = 0x90;
  else if (b0 >= 0xF1 && b0 <= 0xF3) need = 3;
  else if (b0 == 0xF4) need = 3, hi = 0x8F;
  else {
    bad = 1;
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      bad = k;
      return 0;
    }
    const unsigned char b = byte(i + k);
    const unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) {
      // For E2 82 41 the check fails at k = 2, so E2 82 becomes one U+FFFD and 41 is read again as
      // the letter A.
      bad = k;
      return 0;
    }
  }
  return need + 1;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    size_t bad = 0;
    const size_t n = valid_sequence(bytes, i, bad);
    if (n) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      i += bad;
    }
  }
  return out;
}

std::string lossy_utf8(std::string&& bytes) {
  if (framework::is_utf8_text(bytes)) return std::move(bytes);
  return lossy_utf8(std::string_view(bytes));
}

}  // namespace quelvo::commands
