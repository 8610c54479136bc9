/*
 * Picks a media type in two stages: leading bytes are compared with known binary signatures, and
 * only if none fits does the extension of the requested path decide. Text formats have no
 * signature here, so scripts, styles and markup depend on their extension. The returned views
 * refer to string literals and stay valid after the arguments are gone.
 */
#include "framework/assets/mime.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace quelvo::assets {
namespace {

// `offset` is where `magic` must begin; it is 4 for "ftyp", which follows a four-byte field.
struct Signature {
  std::size_t offset;
  // Needs the sv suffix in the table when the bytes contain NUL. Built from a plain char pointer,
  // "\x00\x00\x01\x00" would have length 0 and match every file.
  std::string_view magic;
  std::string_view type;
};

using namespace std::string_view_literals;

// Formats whose leading bytes cannot be mistaken for script, style or markup text.
constexpr std::array kSignatures = {
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"sv},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"sv},
    Signature{0, "GIF87a"sv, "image/gif"sv},
    Signature{0, "GIF89a"sv, "image/gif"sv},
    Signature{0, "\x00\x00\x01\x00"sv, "image/x-icon"sv},
    Signature{0, "%PDF-"sv, "application/pdf"sv},
    Signature{0, "wOFF"sv, "font/woff"sv},
    Signature{0, "wOF2"sv, "font/woff2"sv},
    Signature{0, "\x00\x01\x00\x00"sv, "font/ttf"sv},
    Signature{0, "OTTO"sv, "font/otf"sv},
    Signature{0, "\x00" "asm"sv, "application/wasm"sv},
    Signature{0, "PK\x03\x04"sv, "application/zip"sv},
    Signature{0, "\x1F\x8B"sv, "application/gzip"sv},
    Signature{0, "OggS"sv, "audio/ogg"sv},
    Signature{0, "ID3"sv, "audio/mpeg"sv},
    Signature{0, "\x1A\x45\xDF\xA3"sv, "video/webm"sv},
    Signature{4, "ftyp"sv, "video/mp4"sv},
};

// Extensions are written in lower case without the dot, because type_for_path lowers the requested
// one and compares for equality.
struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array kExtensions = {
    ExtensionType{"html", "text/html"},        ExtensionType{"htm", "text/html"},
    ExtensionType{"js", "text/javascript"},    ExtensionType{"mjs", "text/javascript"},
    ExtensionType{"css", "text/css"},          ExtensionType{"json", "application/json"},
    ExtensionType{"map", "application/json"},  ExtensionType{"svg", "image/svg+xml"},
    ExtensionType{"png", "image/png"},         ExtensionType{"jpg", "image/jpeg"},
    ExtensionType{"jpeg", "image/jpeg"},       ExtensionType{"gif", "image/gif"},
    ExtensionType{"webp", "image/webp"},       ExtensionType{"ico", "image/x-icon"},
    ExtensionType{"woff", "font/woff"},        ExtensionType{"woff2", "font/woff2"},
    ExtensionType{"ttf", "font/ttf"},          ExtensionType{"otf", "font/otf"},
    ExtensionType{"wasm", "application/wasm"}, ExtensionType{"pdf", "application/pdf"},
    ExtensionType{"txt", "text/plain"},        ExtensionType{"xml", "application/xml"},
    ExtensionType{"mp3", "audio/mpeg"},        ExtensionType{"wav", "audio/wav"},
    ExtensionType{"ogg", "audio/ogg"},         ExtensionType{"mp4", "video/mp4"},
    ExtensionType{"webm", "video/webm"},
};

bool has_magic(std::span<const std::uint8_t> bytes, const Signature& sig) {
  // Guards the iterator arithmetic below: "ftyp" at offset 4 needs at least 8 bytes, and a shorter
  // file simply does not match.
  if (bytes.size() < sig.offset + sig.magic.size()) return false;
  // Where char is signed, 0x89 in the signature is -119 while the file's byte is 137, so the
  // signature side is cast before comparing.
  return std::equal(sig.magic.begin(), sig.magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(sig.offset),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

bool is_riff(std::span<const std::uint8_t> bytes, std::string_view form) {
  // RIFF is a container shared by several formats. Bytes 0 to 3 hold "RIFF", bytes 4 to 7 a size
  // that is not looked at, and bytes 8 to 11 the form that tells them apart.
  return has_magic(bytes, {0, "RIFF", ""}) && has_magic(bytes, {8, form, ""});
}

}  // namespace

std::optional<std::string_view> sniff_binary_type(std::span<const std::uint8_t> bytes) {
  // The RIFF forms need two matches each, which a single table row cannot express, so they are
  // tested apart from the table.
  if (is_riff(bytes, "WEBP")) return "image/webp";
  if (is_riff(bytes, "WAVE")) return "audio/wav";
  for (const auto& sig : kSignatures) {
    if (has_magic(bytes, sig)) return sig.type;
  }
  return std::nullopt;
}

std::string_view type_for_path(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // Only the last path segment is searched for a dot, so "v1.2/about" has no extension and yields
  // "text/html".
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  // Takes the text after the last dot: "lib/App.min.JS" gives "JS", lowered to "js" and found as
  // "text/javascript".
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& entry : kExtensions) {
    if (entry.extension == extension) return entry.type;
  }
  return "text/html";
}

std::string_view content_type(std::span<const std::uint8_t> bytes, std::string_view requested_path) {
  // Bytes win over the name: PNG data requested as "x.txt" is still "image/png".
  if (auto sniffed = sniff_binary_type(bytes)) return *sniffed;
  return type_for_path(requested_path);
}

}  // namespace quelvo::assets
