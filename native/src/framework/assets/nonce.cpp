/*
 * Writes numbers over placeholders and reports them, so the caller can list the same numbers in
 * the policy header.
 */
#include "framework/assets/nonce.hpp"

#include <random>

namespace quelvo::assets {

std::vector<std::uint64_t> fill_nonce_placeholders(std::string& text, std::string_view placeholder,
                                                   const std::function<std::uint64_t()>& next_nonce) {
  std::vector<std::uint64_t> nonces;
  // An empty placeholder is found at every position, so the loop would never end.
  if (placeholder.empty()) return nonces;
  std::size_t pos = text.find(placeholder);
  while (pos != std::string::npos) {
    const std::uint64_t nonce = next_nonce();
    const std::string digits = std::to_string(nonce);
    text.replace(pos, placeholder.size(), digits);
    nonces.push_back(nonce);
    // Resumes behind the inserted digits, whose length differs from the placeholder's: a match at
    // 10 replaced by "42" continues at 12.
    pos = text.find(placeholder, pos + digits.size());
  }
  return nonces;
}

std::uint64_t random_nonce() {
  // std::random_device reads the kernel's generator on Linux; a nonce must not be guessable.
  std::random_device device;
  const auto high = static_cast<std::uint64_t>(device());
  const auto low = static_cast<std::uint64_t>(device());
  // Widened before the shift, as shifting a 32-bit value by 32 is undefined. A high of 1 and a low
  // of 2 give 4294967298.
  return (high << 32) | (low & 0xFFFFFFFFu);
}

}  // namespace quelvo::assets
