#pragma once
// A small JSON key-value file: one JSON object per file below the application's data
// directory. Writes go to a temporary file that then replaces the old one, so a crash never
// leaves half a file behind.
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/result.hpp"

namespace quelvo::plugins::store {

// The largest store file that is read.
inline constexpr std::size_t kMaxStoreBytes = 16u * 1024u * 1024u;

// The file for a store name such as "settings.json": a relative path without "." or ".."
// parts whose canonical form stays below `data_dir`.
Result<std::filesystem::path> store_file(const std::filesystem::path& data_dir, std::string_view name);

class KeyValueFile {
 public:
  explicit KeyValueFile(std::filesystem::path file) : file_(std::move(file)) {}

  // Reads the file; a missing file is an empty store.
  Status load();
  Status save() const;

  nlohmann::ordered_json& entries() { return entries_; }

 private:
  std::filesystem::path file_;
  nlohmann::ordered_json entries_ = nlohmann::ordered_json::object();
};

}  // namespace quelvo::plugins::store
