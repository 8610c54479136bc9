/*
 * Turns bytes into padded base64 and back, each direction in one pass over its input. The encoder
 * packs three bytes into a 24-bit word and cuts it into four 6-bit letters; the decoder shifts
 * sextets into an accumulator and takes a byte out once eight bits are waiting. The two share no
 * state, but their alphabets must stay identical.
 */
#include "framework/plugins/fs/base64.hpp"

#include <array>

namespace quelvo::plugins::fs {

namespace {

constexpr std::array<signed char, 256> kSextets = [] {
  std::array<signed char, 256> table{};
  table.fill(-1);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
  return table;
}();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Prefilled with '=', so the tail below writes letters only and leaves the padding standing: one
  // byte gives (1 + 2) / 3 * 4 = 4 characters, two of them padding.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  std::size_t at = 0;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned word = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                          static_cast<unsigned char>(bytes[i + 2]);
    out[at++] = kAlphabet[word >> 18 & 63];
    out[at++] = kAlphabet[word >> 12 & 63];
    out[at++] = kAlphabet[word >> 6 & 63];
    out[at++] = kAlphabet[word & 63];
  }
  const auto rest = bytes.size() - i;
  if (rest > 0) {
    unsigned word = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) word |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out[at++] = kAlphabet[word >> 18 & 63];
    out[at++] = kAlphabet[word >> 12 & 63];
    if (rest == 2) out[at] = kAlphabet[word >> 6 & 63];
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == '=') --end;
  // A single leftover letter holds six bits, too few for a byte. "QQ" and "QQ==" pass, "QQ=" does
  // not.
  if (text.size() - end > 2 || end % 4 == 1 || (text.size() % 4 != 0 && end != text.size())) return std::nullopt;
  std::string out;
  out.reserve(end / 4 * 3 + 2);
  unsigned bits = 0;
  int count = 0;
  for (size_t i = 0; i < end; ++i) {
    const int value = kSextets[static_cast<unsigned char>(text[i])];
    if (value < 0) return std::nullopt;
    // Old bits fall off the top; at most the low twelve still matter.
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xff));
    }
  }
  return out;
}

}  // namespace quelvo::plugins::fs
