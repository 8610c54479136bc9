#include "asset_pack.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>

#include "html_scan.hpp"
#include "script_hash.hpp"

namespace quelvo::packer {
namespace {

std::variant<std::string, PackError> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return PackError{"cannot read " + path.string()};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return PackError{"cannot read " + path.string()};
  return bytes;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string key_of(const std::filesystem::path& dist, const std::filesystem::path& file) {
  std::string key(1, '/');
  key.append(file.lexically_relative(dist).generic_string());
  return key;
}

}  // namespace

std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> bytes, int quality) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, bytes.size(), bytes.data(), &size,
                             out.data())) {
    return {};
  }
  out.resize(size);
  return out;
}

bool is_script_key(std::string_view key) { return key.ends_with(".js") || key.ends_with(".mjs"); }
bool is_html_key(std::string_view key) { return key.ends_with(".html"); }

std::variant<PackedTable, PackError> pack_directory(const std::filesystem::path& dist, int quality) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(dist / "index.html", error)) {
    return PackError{(dist / "index.html").string() + " is missing: run the web build first (npx vite build)"};
  }
  std::vector<std::filesystem::path> files;
  for (auto it = std::filesystem::recursive_directory_iterator(dist, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file()) files.push_back(it->path());
  }
  if (error) return PackError{"cannot list " + dist.string() + ": " + error.message()};
  // Key order throughout, so that packing the same files always gives the same table.
  std::sort(files.begin(), files.end(),
            [&](const auto& a, const auto& b) { return key_of(dist, a) < key_of(dist, b); });

  PackedTable table;
  std::vector<std::string> documents;
  for (const auto& file : files) {
    auto bytes = read_file(file);
    if (auto* failure = std::get_if<PackError>(&bytes)) return *failure;
    std::string document = std::move(std::get<std::string>(bytes));
    const std::string key = key_of(dist, file);
    if (is_script_key(key)) table.script_hashes.push_back(csp_hash_source(document));
    if (is_html_key(key)) {
      HtmlScan scan = scan_html(document);
      std::vector<std::string> hashes;
      for (const auto& script : scan.inline_scripts) hashes.push_back(csp_hash_source(script));
      table.inline_script_hashes.emplace_back(key, std::move(hashes));
      document = std::move(scan.html);
    }
    table.files.push_back({key, {}, document.size()});
    documents.push_back(std::move(document));
  }

  // The main bundle takes seconds at the highest quality; compress the files side by side.
  std::vector<std::future<std::vector<std::uint8_t>>> jobs;
  for (const auto& document : documents) {
    jobs.push_back(std::async(std::launch::async, [&document, quality] { return brotli_compress(as_bytes(document), quality); }));
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    table.files[i].compressed = jobs[i].get();
    if (table.files[i].compressed.empty()) return PackError{"brotli failed on " + table.files[i].key};
  }

  std::sort(table.inline_script_hashes.begin(), table.inline_script_hashes.end());
  return table;
}

std::vector<std::uint8_t> table_blob(const PackedTable& table) {
  std::vector<std::uint8_t> blob;
  for (const auto& file : table.files) blob.insert(blob.end(), file.compressed.begin(), file.compressed.end());
  return blob;
}

std::string cpp_string_literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7F && c != '?') {  // '?' could start a trigraph
      out += c;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      out += escape;
    }
  }
  return out + "\"";
}

std::variant<std::string, PackError> table_source(const PackedTable& table, const std::filesystem::path& blob_path) {
  const std::string blob_name = blob_path.string();
  if (blob_name.find_first_of("\"\\\n") != std::string::npos) {
    return PackError{"the build directory path must not contain quotes, backslashes or newlines: " + blob_name};
  }
  std::ostringstream out;
  out << "// Generated by the asset packer from the web build; do not edit.\n"
      << "#include \"framework/assets/asset_store.hpp\"\n\n"
      << "#include <array>\n\n"
      // The blob is pulled in by the assembler so that the compiler never parses megabytes
      // of array initialisers.
      << "__asm__(\".section .rodata.quelvo_assets,\\\"a\\\",@progbits\\n\"\n"
      << "        \".balign 16\\n\"\n"
      << "        \".globl quelvo_embedded_asset_blob\\n\"\n"
      << "        \".type quelvo_embedded_asset_blob, @object\\n\"\n"
      << "        \"quelvo_embedded_asset_blob:\\n\"\n"
      << "        \".incbin \\\"" << blob_name << "\\\"\\n\"\n"
      << "        \".size quelvo_embedded_asset_blob, .-quelvo_embedded_asset_blob\\n\"\n"
      << "        \".byte 0\\n\"\n"
      << "        \".previous\\n\");\n\n"
      << "extern \"C\" const std::uint8_t quelvo_embedded_asset_blob[];\n\n"
      << "namespace quelvo::assets {\nnamespace {\n\n"
      << "using namespace std::string_view_literals;\n\n";

  std::size_t blob_size = 0;
  out << "constexpr std::array<AssetEntry, " << table.files.size() << "> kEntries{{\n";
  for (const auto& file : table.files) {
    out << "    {" << cpp_string_literal(file.key) << "sv, " << blob_size << "u, " << file.compressed.size() << "u, "
        << file.size << "u},\n";
    blob_size += file.compressed.size();
  }
  out << "}};\n\n";

  out << "constexpr std::array<std::string_view, " << table.script_hashes.size() << "> kScriptHashes{{\n";
  for (const auto& hash : table.script_hashes) out << "    " << cpp_string_literal(hash) << "sv,\n";
  out << "}};\n\n";

  for (std::size_t i = 0; i < table.inline_script_hashes.size(); ++i) {
    const auto& hashes = table.inline_script_hashes[i].second;
    out << "constexpr std::array<std::string_view, " << hashes.size() << "> kInline" << i << "{{\n";
    for (const auto& hash : hashes) out << "    " << cpp_string_literal(hash) << "sv,\n";
    out << "}};\n";
  }
  out << "\nconstexpr std::array<InlineScriptHashes, " << table.inline_script_hashes.size() << "> kInlineScriptHashes{{\n";
  for (std::size_t i = 0; i < table.inline_script_hashes.size(); ++i) {
    out << "    {" << cpp_string_literal(table.inline_script_hashes[i].first) << "sv, kInline" << i << "},\n";
  }
  out << "}};\n\n}  // namespace\n\n"
      << "const AssetTable& embedded_asset_table() {\n"
      << "  static const AssetTable table{std::span<const std::uint8_t>(quelvo_embedded_asset_blob, " << blob_size
      << "u), kEntries, kScriptHashes, kInlineScriptHashes};\n"
      << "  return table;\n}\n\n}  // namespace quelvo::assets\n";
  return out.str();
}

}  // namespace quelvo::packer
