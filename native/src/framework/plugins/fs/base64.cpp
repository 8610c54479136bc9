#include "framework/plugins/fs/base64.hpp"

namespace quelvo::plugins::fs {

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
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

}  // namespace quelvo::plugins::fs
