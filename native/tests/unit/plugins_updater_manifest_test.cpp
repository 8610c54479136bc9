/*
 * Checks how newer_release judges a manifest against version 2.0.0. Its result has two layers:
 * ok() says whether the manifest could be used, and the optional inside says whether it offers a
 * newer release.
 */
#include <gtest/gtest.h>

#include "framework/plugins/updater/manifest.hpp"

namespace quelvo::plugins {
namespace {

TEST(UpdaterManifest, NewerReleaseTable) {
  const SemVer current{2, 0, 0};
  auto manifest = [](const std::string& version, const std::string& platforms) {
    // Both arguments are pasted in as they are, so platforms must itself be a JSON object.
    return R"({"version":")" + version + R"(","notes":"n","pub_date":"2026-01-01T00:00:00Z","platforms":)" + platforms + "}";
  };
  const std::string linux_build = R"({"linux-x86_64":{"url":"https://x/y.tar.gz","signature":"sig"}})";
  auto newer = updater::newer_release(manifest("2.1.0", linux_build), current);
  ASSERT_TRUE(newer.ok());
  ASSERT_TRUE(newer.value().has_value());
  EXPECT_EQ(updater::to_json(*newer.value(), "2.0.0").dump(),
            R"({"currentVersion":"2.0.0","version":"2.1.0","date":"2026-01-01T00:00:00Z","body":"n"})");
  // A leading "v" is dropped from the version that is reported.
  EXPECT_EQ(updater::newer_release(manifest("v2.0.1", linux_build), current).value()->version, "2.0.1");
  EXPECT_FALSE(updater::newer_release(manifest("2.0.0", linux_build), current).value().has_value());
  EXPECT_FALSE(updater::newer_release(manifest("1.9.9", linux_build), current).value().has_value());
  // A newer release with no build for this platform counts as no update, not as an error.
  EXPECT_FALSE(updater::newer_release(manifest("3.0.0", R"({"darwin-aarch64":{"url":"u","signature":"s"}})"), current)
                   .value()
                   .has_value());
  // A matching build without a signature is an error, as are a two-part version, text that is not
  // JSON, and JSON that is not an object.
  EXPECT_FALSE(updater::newer_release(manifest("3.0.0", R"({"linux-x86_64":{"url":"u"}})"), current).ok());
  EXPECT_FALSE(updater::newer_release(manifest("3.0", linux_build), current).ok());
  EXPECT_FALSE(updater::newer_release("not json", current).ok());
  EXPECT_FALSE(updater::newer_release("[]", current).ok());
}

}  // namespace
}  // namespace quelvo::plugins
