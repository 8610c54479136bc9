/*
 * Turns bytes into a quoted policy hash source by way of GLib: sha256 makes the digest,
 * base64_encode writes it as text, and csp_hash_source joins the two. Memory that GLib allocates
 * is held by unique_ptr with the matching free function.
 */
#include "script_hash.hpp"

#include <glib.h>

#include <memory>

namespace quelvo::packer {
namespace {

struct ChecksumDeleter {
  void operator()(GChecksum* checksum) const { g_checksum_free(checksum); }
};
struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};

}  // namespace

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<GChecksum, ChecksumDeleter> checksum(g_checksum_new(G_CHECKSUM_SHA256));
  // g_checksum_update takes a signed length; feed large inputs in pieces.
  constexpr std::size_t kPiece = 1u << 30;
  // Empty input skips the loop and yields the digest of the empty message.
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::size_t n = std::min(kPiece, bytes.size() - at);
    g_checksum_update(checksum.get(), bytes.data() + at, static_cast<gssize>(n));
  }
  std::array<std::uint8_t, 32> digest{};
  // Passed in as the buffer's capacity and overwritten with the number of bytes stored.
  gsize length = digest.size();
  g_checksum_get_digest(checksum.get(), digest.data(), &length);
  return digest;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<gchar, GFreeDeleter> encoded(g_base64_encode(bytes.data(), bytes.size()));
  return encoded ? std::string(encoded.get()) : std::string();
}

// The 32-byte digest encodes to 44 characters, giving 53 with the prefix and quotes.
std::string csp_hash_source(std::span<const std::uint8_t> bytes) {
  const auto digest = sha256(bytes);
  return "'sha256-" + base64_encode(digest) + "'";
}

std::string csp_hash_source(std::string_view text) {
  return csp_hash_source(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace quelvo::packer
