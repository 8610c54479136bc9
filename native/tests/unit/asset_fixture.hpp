// A small asset table built in memory, compressed the same way as the packer does.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asset_pack.hpp"
#include "framework/assets/asset_store.hpp"

namespace quelvo::testing {

struct FixtureFile {
  // The key starts with "/", as in "/index.html".
  std::string key;
  std::string content;
  bool corrupt = false;  // store bytes that are not a brotli stream
};

// Owns every string and byte that its table refers to, so it must outlive the tables and stores
// made from it.
class FixtureTable {
 public:
  FixtureTable(std::vector<FixtureFile> files, std::vector<std::string> script_hashes,
               std::vector<std::pair<std::string, std::vector<std::string>>> inline_hashes)
      : script_hash_storage_(std::move(script_hashes)), inline_storage_(std::move(inline_hashes)) {
    // Entries are laid out in ascending key order, whatever order the test lists them in.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    // All keys are stored before any entry is made: a later push_back could move the strings and
    // leave views of them dangling.
    for (auto& file : files) keys_.push_back(file.key);
    for (std::size_t i = 0; i < files.size(); ++i) {
      const auto& file = files[i];
      std::vector<std::uint8_t> packed;
      if (file.corrupt) {
        packed = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02};
      } else {
        packed = packer::brotli_compress(
            std::span(reinterpret_cast<const std::uint8_t*>(file.content.data()), file.content.size()), 5);
      }
      // The offset is the blob's size before this file is appended: with packed sizes of 10 and 6
      // bytes the offsets are 0 and 10.
      entries_.push_back({keys_[i], blob_.size(), packed.size(), file.content.size()});
      blob_.insert(blob_.end(), packed.begin(), packed.end());
    }
    // The views are taken from the member copies, since the constructor's parameters are gone when
    // it returns.
    for (const auto& hash : script_hash_storage_) script_hashes_.push_back(hash);
    for (const auto& [key, hashes] : inline_storage_) {
      auto& views = inline_views_.emplace_back();
      for (const auto& hash : hashes) views.push_back(hash);
    }
    // A second pass, because inline_views_ must have stopped growing before its elements are
    // referred to.
    for (std::size_t i = 0; i < inline_storage_.size(); ++i) {
      inline_.push_back({inline_storage_[i].first, inline_views_[i]});
    }
  }
  // Not copyable: the views in a copy would still point into the original's storage.
  FixtureTable(const FixtureTable&) = delete;
  FixtureTable& operator=(const FixtureTable&) = delete;

  assets::AssetTable table() const { return {blob_, entries_, script_hashes_, inline_}; }

 private:
  std::vector<std::string> keys_;
  std::vector<std::uint8_t> blob_;
  std::vector<assets::AssetEntry> entries_;
  std::vector<std::string> script_hash_storage_;
  std::vector<std::string_view> script_hashes_;
  std::vector<std::pair<std::string, std::vector<std::string>>> inline_storage_;
  std::vector<std::vector<std::string_view>> inline_views_;
  std::vector<assets::InlineScriptHashes> inline_;
};

inline std::string body_text(const assets::AssetResponse& response) {
  return {response.body.begin(), response.body.end()};
}

// Returns the first header with exactly this name, case included, or nullptr. The pointer leads
// into the response, which must be kept alive while it is used.
inline const std::string* header(const assets::AssetResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return &value;
  }
  return nullptr;
}

}  // namespace quelvo::testing
