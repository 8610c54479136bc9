// The embedded web assets and the handler of the application's URL scheme.
// Every request to the page origin is answered from a constant table of brotli-compressed
// files; nothing is read from disk and nothing decompressed is kept between requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvo::assets {

struct AssetRequest {
  std::string uri;     // the full request URL, e.g. "quelvo-app://localhost/assets/x.js?v=1"
  std::string method;  // any method is answered the same way
  std::string origin;  // origin of the requesting window (Access-Control-Allow-Origin)
};

struct AssetResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// One file of the table: its key ("/" + path below the web build directory) and where its
// compressed bytes sit in the blob.
struct AssetEntry {
  std::string_view key;
  std::size_t offset = 0;
  std::size_t compressed_size = 0;
  std::size_t size = 0;  // uncompressed size
};

struct InlineScriptHashes {
  std::string_view html_key;
  std::span<const std::string_view> hashes;
};

// Constant data produced by the asset packer.
struct AssetTable {
  std::span<const std::uint8_t> blob;
  std::span<const AssetEntry> entries;  // sorted by key
  // "'sha256-<base64>'" of every .js and .mjs file.
  std::span<const std::string_view> script_hashes;
  // Hash sources of the inline scripts of each HTML file, sorted by html_key.
  std::span<const InlineScriptHashes> inline_script_hashes;
};

// The table compiled into this executable (defined in generated code).
const AssetTable& embedded_asset_table();

class AssetStore {
 public:
  // app_origin is the page origin, e.g. "quelvo-app://localhost"; policy the configured
  // content security policy text.
  AssetStore(AssetTable table, std::string policy, std::string app_origin);

  // Never refuses a request: a path that names no asset receives "index.html" with status
  // 200. Only a damaged build, where even "index.html" cannot be decoded, answers 500.
  AssetResponse serve(const AssetRequest& request) const;

  const AssetTable& table() const { return table_; }

 private:
  AssetTable table_;
  std::string policy_;
  std::string app_origin_;
};

}  // namespace quelvo::assets
