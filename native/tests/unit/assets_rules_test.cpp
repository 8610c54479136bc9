// Pure rules of the asset store: request paths, lossy UTF-8, media types, policy text.
#include <gtest/gtest.h>

#include "framework/assets/brotli_decode.hpp"
#include "framework/assets/content_policy.hpp"
#include "framework/assets/mime.hpp"
#include "framework/assets/nonce.hpp"
#include "framework/assets/url_mapping.hpp"
#include "framework/assets/utf8.hpp"
#include "asset_pack.hpp"

namespace quelvo::assets {
namespace {

// Written without a trailing "/", so that a path can follow it directly.
constexpr std::string_view kOrigin = "quelvo-app://localhost";

// The steps run in this order: a URL off the origin gives the page document, the query and
// fragment are cut, one trailing "/" is dropped, the rest is percent-decoded and made valid UTF-8,
// and an empty path becomes "index.html". For "/a/b?x=1#y" this leaves "a/b".
TEST(RequestPath, FollowsTheMappingSteps) {
  // "localhost.other" begins with the whole origin and is still foreign, so matching the prefix
  // alone would not be enough.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"quelvo-app://localhost/", "index.html"},
      {"quelvo-app://localhost", "index.html"},
      {"quelvo-app://localhost/?viewer=a%2Fb.md", "index.html"},
      {"quelvo-app://localhost/a/b?x=1#y", "a/b"},
      {"quelvo-app://localhost/a/b#frag?not-a-query", "a/b"},
      {"quelvo-app://localhost/dir/", "dir"},
      {"quelvo-app://localhost/dir//", "dir/"},  // only one trailing "/" goes
      {"quelvo-app://localhost/notes/plan%20a.md", "notes/plan a.md"},
      {"quelvo-app://localhost/%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      {"quelvo-app://localhost/a%FFb", "a\xEF\xBF\xBD" "b"},  // invalid UTF-8 replaced
      {"quelvo-app://localhost/100%", "100%"},                 // a lone "%" stays
      {"quelvo-app://localhost/%zz", "%zz"},
      {"quelvo-app://other/assets/x.js", "index.html"},
      {"quelvo-app://localhost.other/x.js", "index.html"},
      {"https://localhost/x.js", "index.html"},
  };
  for (const auto& [uri, path] : cases) {
    EXPECT_EQ(request_path(uri, kOrigin), path) << uri;
  }
  // The trailing "/" goes before decoding, so "/%2F" decodes to "//" and keeps one "/".
  EXPECT_EQ(request_path("quelvo-app://localhost/%2F", kOrigin), "/");
}

TEST(RequestPath, CandidateKeysInFallbackOrder) {
  // The exact key is tried first, then the ".html" file, then the folder's index, and the page
  // document comes last for whatever is not found.
  const auto keys = candidate_keys("docs");
  EXPECT_EQ(keys[0], "/docs");
  EXPECT_EQ(keys[1], "/docs.html");
  EXPECT_EQ(keys[2], "/docs/index.html");
  EXPECT_EQ(keys[3], "/index.html");
}

// Each byte that cannot continue the sequence before it starts a new one, and a cut-off but so far
// valid prefix counts once. So E2 82 at the end gives one replacement, while E0 80 AF gives three,
// because 80 may not follow E0.
TEST(Utf8, IllFormedSequencesBecomeReplacementCharacters) {
  // The UTF-8 form of U+FFFD, the replacement character.
  const std::string r = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"\xC3\xA9", "\xC3\xA9"},                  // 2 bytes
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},          // 3 bytes
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // 4 bytes
      {"\xFF", r},
      {"\xC0\xAF", r + r},                  // overlong: neither byte can start a character
      {"\xE0\x80\xAF", r + r + r},          // overlong 3-byte form
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xE2\x82", r},                      // truncated at the end: one replacement
      {"\xE2\x82x", r + "x"},
      {"a\x80" "b", "a" + r + "b"},
  };
  // The input is printed in escaped form, since raw ill-formed bytes would be unreadable in a
  // failure message.
  for (const auto& [in, out] : cases) EXPECT_EQ(to_valid_utf8(in), out) << ::testing::PrintToString(in);
}

TEST(Mime, SniffedBinaryFormatsWinOverTheExtension) {
  // This only views the characters as bytes and copies nothing, so the text must outlive the span.
  auto bytes = [](std::string_view s) { return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes inside the literals; as a plain C string, "\0asm" would be
  // empty. Text formats are not sniffed: an HTML doctype under "x.js" stays "text/javascript". A
  // missing or unknown extension gives "text/html".
  const std::vector<std::tuple<std::string_view, std::string_view, std::string_view>> cases = {
      {"\x89PNG\r\n\x1a\n...."sv, "a.js", "image/png"},
      {"\xFF\xD8\xFF\xE0"sv, "photo", "image/jpeg"},
      {"GIF89a..."sv, "x.html", "image/gif"},
      {"RIFF\x10\0\0\0WEBPVP8 "sv, "x", "image/webp"},
      {"%PDF-1.7"sv, "doc", "application/pdf"},
      {"wOF2...."sv, "font.css", "font/woff2"},
      {"\0asm\x01\0\0\0"sv, "mod", "application/wasm"},
      {"<!doctype html>"sv, "x.js", "text/javascript"},
      {"body{}"sv, "/assets/a.css", "text/css"},
      {"x"sv, "/assets/a.mjs", "text/javascript"},
      {"x"sv, "/assets/A.JS", "text/javascript"},
      {"x"sv, "index.html", "text/html"},
      {"x"sv, "/assets/noext", "text/html"},
      {"x"sv, "/dir.v2/noext", "text/html"},  // a dot in a folder name is no extension
      {"x"sv, "/file.unknownext", "text/html"},
      {"<svg/>"sv, "/icon.svg", "image/svg+xml"},
      {"{}"sv, "/data.json", "application/json"},
      {""sv, "/empty.css", "text/css"},
  };
  for (const auto& [content, path, type] : cases) EXPECT_EQ(content_type(bytes(content), path), type) << path;
}

TEST(Policy, ParsesDirectivesAndSources) {
  // Extra spaces, the empty directive in ";;" and the closing ";" all vanish, while directives and
  // sources keep their order.
  const Policy policy = parse_policy("  default-src 'self' ;img-src  'self'   blob:;; script-src 'self'; ");
  const Policy expected = {
      {"default-src", {"'self'"}},
      {"img-src", {"'self'", "blob:"}},
      {"script-src", {"'self'"}},
  };
  EXPECT_EQ(policy, expected);
  EXPECT_TRUE(parse_policy("").empty());
}

TEST(Policy, WritesOneLine) {
  // A directive with no sources is written as its bare name, without a trailing space.
  const Policy policy = {{"default-src", {"'self'"}}, {"img-src", {"'self'", "data:"}}, {"upgrade-insecure-requests", {}}};
  EXPECT_EQ(serialise_policy(policy), "default-src 'self'; img-src 'self' data:; upgrade-insecure-requests");
  const std::string text = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; font-src 'self' data:";
  // Text that is already in the normal form survives parsing and writing unchanged.
  EXPECT_EQ(serialise_policy(parse_policy(text)), text);
}

TEST(Policy, AddsNoncesAndHashesAfterMakingSureSelfStays) {
  const std::vector<std::string_view> hashes = {"'sha256-A='", "'sha256-B='"};
  // The second number is the largest 64-bit value, which would come out negative if it were
  // written as a signed number.
  const std::vector<std::uint64_t> nonces = {7, 18446744073709551615ull};

  Policy with_self = parse_policy("script-src 'self' 'wasm-unsafe-eval'");
  // 'self' is present already and is not added twice; nonces come before hashes.
  add_sources(with_self, "script-src", nonces, hashes);
  EXPECT_EQ(serialise_policy(with_self),
            "script-src 'self' 'wasm-unsafe-eval' 'nonce-7' 'nonce-18446744073709551615' 'sha256-A=' 'sha256-B='");

  Policy without_self = parse_policy("default-src 'self'; script-src 'wasm-unsafe-eval'");
  // 'self' is added behind the configured sources and ahead of the hashes, because naming a source
  // here must not shut out the app's own files.
  add_sources(without_self, "script-src", {}, hashes);
  EXPECT_EQ(serialise_policy(without_self), "default-src 'self'; script-src 'wasm-unsafe-eval' 'self' 'sha256-A=' 'sha256-B='");

  Policy missing = parse_policy("default-src 'self'");
  // A directive that does not exist yet is created at the end. Once present it replaces
  // default-src for styles, so it needs its own 'self'.
  add_sources(missing, "style-src", nonces, {});
  EXPECT_EQ(serialise_policy(missing), "default-src 'self'; style-src 'self' 'nonce-7' 'nonce-18446744073709551615'");

  // Nothing to add: the directive stays exactly as configured.
  Policy untouched = parse_policy("style-src 'unsafe-inline'");
  add_sources(untouched, "style-src", {}, {});
  EXPECT_EQ(serialise_policy(untouched), "style-src 'unsafe-inline'");
}

TEST(Nonce, EveryPlaceholderGetsItsOwnNumber) {
  std::string html = "<a nonce=\"P\"></a><b nonce=\"P\"></b><c>PP</c>";
  std::uint64_t next = 40;
  // The text is changed in place and the numbers are returned in document order. The two
  // placeholders in "PP" stand side by side and become 42 and 43, which reads as "4243".
  const auto nonces = fill_nonce_placeholders(html, "P", [&] { return next++; });
  EXPECT_EQ(nonces, (std::vector<std::uint64_t>{40, 41, 42, 43}));
  EXPECT_EQ(html, "<a nonce=\"40\"></a><b nonce=\"41\"></b><c>4243</c>");
}

TEST(BrotliDecode, RejectsDamagedTruncatedAndMissizedData) {
  // A long run of one letter, so the packed form is far smaller than the text.
  const std::string text(5000, 'q');
  const auto packed = packer::brotli_compress(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 9);
  // Needed further down, where packed.size() - 1 would wrap around on an empty vector.
  ASSERT_FALSE(packed.empty());
  const auto good = brotli_decompress(packed, text.size());
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(std::string(good->begin(), good->end()), text);

  // The expected size must match exactly: 4999 and 5001 are both refused for these 5000 bytes.
  EXPECT_FALSE(brotli_decompress(packed, text.size() - 1).has_value());
  EXPECT_FALSE(brotli_decompress(packed, text.size() + 1).has_value());
  // One byte short, so the stream never reaches its end.
  EXPECT_FALSE(brotli_decompress(std::span(packed).first(packed.size() - 1), text.size()).has_value());
  auto trailing = packed;
  // The stream itself is complete here, but input left over after its end is refused as well.
  trailing.push_back(0);
  EXPECT_FALSE(brotli_decompress(trailing, text.size()).has_value());
  const std::vector<std::uint8_t> junk = {0xDE, 0xAD, 0xBE, 0xEF};
  EXPECT_FALSE(brotli_decompress(junk, 4).has_value());
}

}  // namespace
}  // namespace quelvo::assets
