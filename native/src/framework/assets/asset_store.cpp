/*
 * Answers a request by mapping its URL to a path, trying that path's candidate keys in the asset
 * table and decompressing the first usable entry. HTML then takes a longer route than other files:
 * its text is made valid UTF-8, its nonce placeholders are filled, and a policy header naming the
 * same nonces is built for it. Both table lookups are binary searches, so they depend on the
 * packer's sorting. The store itself does not change while serving.
 */
#include "framework/assets/asset_store.hpp"

#include <algorithm>
#include <optional>

#include "framework/assets/brotli_decode.hpp"
#include "framework/assets/content_policy.hpp"
#include "framework/assets/mime.hpp"
#include "framework/assets/nonce.hpp"
#include "framework/assets/url_mapping.hpp"
#include "framework/assets/utf8.hpp"

namespace quelvo::assets {
namespace {

// `key` views the table's own key text, not the candidate string, which is gone once resolve
// returns.
struct FoundAsset {
  std::string_view key;
  std::vector<std::uint8_t> bytes;
};

const AssetEntry* find_entry(const AssetTable& table, std::string_view key) {
  const auto it = std::lower_bound(table.entries.begin(), table.entries.end(), key,
                                   [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
  // lower_bound yields the first key not less than the wanted one, which may be a different key,
  // hence the equality test.
  if (it == table.entries.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::vector<std::uint8_t>> decompress_entry(const AssetTable& table, const AssetEntry& entry) {
  // Written as a subtraction because offset + compressed_size could wrap around. The first test
  // keeps the subtraction from going below zero: with a blob of 100 bytes and offset 90, a
  // compressed size of 20 exceeds the 10 bytes left and is rejected.
  if (entry.offset > table.blob.size() || entry.compressed_size > table.blob.size() - entry.offset) {
    return std::nullopt;
  }
  return brotli_decompress(table.blob.subspan(entry.offset, entry.compressed_size), entry.size);
}

// The first candidate key that names an entry which decompresses; a damaged entry counts
// as absent so the next fallback gets its turn.
std::optional<FoundAsset> resolve(const AssetTable& table, std::string_view path) {
  for (const auto& key : candidate_keys(path)) {
    const AssetEntry* entry = find_entry(table, key);
    if (entry == nullptr) continue;
    if (auto bytes = decompress_entry(table, *entry)) return FoundAsset{entry->key, std::move(*bytes)};
  }
  return std::nullopt;
}

std::span<const std::string_view> inline_hashes_of(const AssetTable& table, std::string_view html_key) {
  const auto& list = table.inline_script_hashes;
  const auto it = std::lower_bound(list.begin(), list.end(), html_key,
                                   [](const InlineScriptHashes& e, std::string_view k) { return e.html_key < k; });
  // An HTML file without inline scripts may have no record; the empty span then adds no hashes.
  if (it == list.end() || it->html_key != html_key) return {};
  return it->hashes;
}

// Fills the document's nonce placeholders and returns the policy header for it.
std::string policy_for_document(const AssetTable& table, std::string_view key, std::string& html,
                                std::string_view configured_policy) {
  Policy policy = parse_policy(configured_policy);
  // Changes `html` in place, so the caller must copy the body only after this function has
  // returned. The numbers written here have to be the ones put in the header, or the browser would
  // block the marked elements.
  const auto script_nonces = fill_nonce_placeholders(html, kScriptNoncePlaceholder, random_nonce);
  const auto style_nonces = fill_nonce_placeholders(html, kStyleNoncePlaceholder, random_nonce);

  // Starts from the hashes of all script files, then adds those of this document's inline scripts.
  // The views point into the table, and add_sources copies their text.
  std::vector<std::string_view> script_hashes(table.script_hashes.begin(), table.script_hashes.end());
  const auto inline_hashes = inline_hashes_of(table, key);
  script_hashes.insert(script_hashes.end(), inline_hashes.begin(), inline_hashes.end());

  add_sources(policy, "script-src", script_nonces, script_hashes);
  add_sources(policy, "style-src", style_nonces, {});
  return serialise_policy(policy);
}

}  // namespace

// The copied table consists of spans, so the data behind them must outlive the store.
AssetStore::AssetStore(AssetTable table, std::string policy, std::string app_origin)
    : table_(table), policy_(std::move(policy)), app_origin_(std::move(app_origin)) {}

AssetResponse AssetStore::serve(const AssetRequest& request) const {
  AssetResponse response;
  // Set before the lookup so that the 500 answer carries it too.
  response.headers.emplace_back("Access-Control-Allow-Origin", request.origin.empty() ? app_origin_ : request.origin);

  const std::string path = request_path(request.uri, app_origin_);
  auto found = resolve(table_, path);
  if (!found) {
    // Only a damaged build gets here (even "index.html" cannot be decoded); say so instead
    // of answering an empty page as if all were well.
    response.status = 500;
    response.headers.emplace_back("Content-Type", "text/plain");
    constexpr std::string_view kMessage = "the embedded web application is damaged";
    response.body.assign(kMessage.begin(), kMessage.end());
    return response;
  }

  // Must run before the bytes are moved into the body below, since the type may come from them.
  response.headers.emplace_back("Content-Type", std::string(content_type(found->bytes, path)));
  // Tests the key that was found, not the requested path: "about" may have been answered by
  // "/about.html" or by "/index.html", and both need the policy.
  if (found->key.ends_with(".html")) {
    std::string html = to_valid_utf8(std::string_view(reinterpret_cast<const char*>(found->bytes.data()),
                                                      found->bytes.size()));
    response.headers.emplace_back("Content-Security-Policy", policy_for_document(table_, found->key, html, policy_));
    response.body.assign(html.begin(), html.end());
  } else {
    response.body = std::move(found->bytes);
  }
  return response;
}

}  // namespace quelvo::assets
