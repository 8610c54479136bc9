// Time to serve the main bundle from the embedded assets (brotli decompression per request).
#include <chrono>
#include <cstdio>
#include <string>

#include "lib/embedded_assets.hpp"

int main() {
  auto store = quelvo_desktop_lib::embedded_asset_store();
  std::string key;
  std::size_t compressed = 0;
  for (const auto& entry : store.table().entries) {
    const std::string_view k = entry.key;
    // With several matches the last one in the table wins, and key and compressed come from the
    // same entry.
    if (k.starts_with("/assets/index-") && k.ends_with(".js") && entry.size > 0) {
      key = std::string(k);
      compressed = entry.compressed_size;
    }
  }
  if (key.empty()) {
    std::puts("no main bundle in the embedded assets");
    return 1;
  }
  constexpr int kRounds = 20;
  std::size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  // Each round issues a full request, so decompression is paid 20 times; bytes keeps only the last
  // body's size, and the elapsed time is divided by the rounds for the mean.
  for (int i = 0; i < kRounds; ++i)
    bytes = store.serve({"quelvo-app://localhost" + key, "GET", "quelvo-app://localhost"}).body.size();
  const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("main bundle %s: %zu bytes served from %zu compressed, %.2f ms per request (mean of %d)\n", key.c_str(),
              bytes, compressed, elapsed / kRounds, kRounds);
  return 0;
}
