// Packing the web build: every file brotli-compressed under its key ("/" + relative path),
// the policy hashes of its scripts, and the generated C++ source that embeds it all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quelvo::packer {

struct PackedFile {
  std::string key;
  std::vector<std::uint8_t> compressed;
  std::size_t size = 0;  // uncompressed size of the stored document
};

struct PackedTable {
  std::vector<PackedFile> files;  // sorted by key
  std::vector<std::string> script_hashes;
  std::vector<std::pair<std::string, std::vector<std::string>>> inline_script_hashes;  // sorted by key
};

struct PackError {
  std::string message;
};

std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> bytes, int quality);

bool is_script_key(std::string_view key);
bool is_html_key(std::string_view key);

// Reads and packs every regular file below `dist`; "index.html" must be there.
std::variant<PackedTable, PackError> pack_directory(const std::filesystem::path& dist, int quality);

// The blob that holds the compressed files back to back, in table order.
std::vector<std::uint8_t> table_blob(const PackedTable& table);

// A C++ string literal with every byte outside printable ASCII written as an octal escape.
std::string cpp_string_literal(std::string_view text);

// C++ source defining quelvo::assets::embedded_asset_table() over the blob at `blob_path`.
std::variant<std::string, PackError> table_source(const PackedTable& table, const std::filesystem::path& blob_path);

}  // namespace quelvo::packer
