/*
 * Drives the store plugin through its named operations and then looks at the data directory to see
 * what reached the disk. A load reply carries the rid that later calls must pass back, so each
 * test loads before it reads or writes. The first test ends one plugin instance and starts another
 * on the same file, and the second checks that refused calls leave no file behind.
 */
#include <gtest/gtest.h>


#include "plugins_app_dirs_fixture.hpp"
#include "plugins_test_support.hpp"

namespace quelvo::plugins {
namespace {

using nlohmann::json;
using testing::PluginHarness;

using StoreOperations = AppDirsFixture;

TEST_F(StoreOperations, ValuesPersistInTheDataDirectory) {
  {
    // This harness lives only inside the block, so the file is read and reopened after the first
    // plugin is gone.
    PluginHarness store(make_store_plugin(services));
    auto rid = store.call("load", {{"path", "settings.json"}});
    ASSERT_TRUE(rid.ok);
    EXPECT_TRUE(store.call("set", {{"rid", rid.value}, {"key", "theme"}, {"value", "dark"}}).ok);
    EXPECT_TRUE(store.call("set", {{"rid", rid.value}, {"key", "n"}, {"value", {{"a", 1}}}}).ok);
    // The reply is a pair of value and found flag, which lets a caller tell a missing key,
    // [null,false], from a key that holds null.
    EXPECT_EQ(store.call("get", {{"rid", rid.value}, {"key", "theme"}}).value.dump(), R"(["dark",true])");
    EXPECT_EQ(store.call("get", {{"rid", rid.value}, {"key", "none"}}).value.dump(), R"([null,false])");
    EXPECT_EQ(store.call("has", {{"rid", rid.value}, {"key", "n"}}).value, true);
    EXPECT_EQ(store.call("length", {{"rid", rid.value}}).value, 2);
    // Keys come back in the order they were set, "theme" before "n", not sorted.
    EXPECT_EQ(store.call("keys", {{"rid", rid.value}}).value.dump(), R"(["theme","n"])");
    EXPECT_EQ(store.call("entries", {{"rid", rid.value}}).value.dump(), R"([["theme","dark"],["n",{"a":1}]])");
    EXPECT_EQ(store.call("delete", {{"rid", rid.value}, {"key", "n"}}).value, true);
    // The second delete of the same key still succeeds as a call but answers false, since nothing
    // was left to remove.
    EXPECT_EQ(store.call("delete", {{"rid", rid.value}, {"key", "n"}}).value, false);
    // The same file opened again shares the open store.
    auto again = store.call("get-store", {{"path", "settings.json"}});
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(store.call("values", {{"rid", again.value}}).value.dump(), R"(["dark"])");
    // get-store does not open anything: a file that no load has opened gives null.
    EXPECT_EQ(store.call("get-store", {{"path", "other.json"}}).value, nullptr);
  }
  std::ifstream file(data / "settings.json");
  // The file is compared as parsed JSON, so its layout does not matter; "n" must be gone because
  // it was deleted.
  EXPECT_EQ(json::parse(file), (json{{"theme", "dark"}}));

  PluginHarness reopened(make_store_plugin(services));
  auto rid = reopened.call("load", {{"path", "settings.json"}});
  EXPECT_EQ(reopened.call("get", {{"rid", rid.value}, {"key", "theme"}}).value.dump(), R"(["dark",true])");
  EXPECT_TRUE(reopened.call("clear", {{"rid", rid.value}}).ok);
  EXPECT_EQ(reopened.call("length", {{"rid", rid.value}}).value, 0);
}

TEST_F(StoreOperations, RefusesNamesOutsideAndBadInputWithoutWriting) {
  PluginHarness store(make_store_plugin(services));
  for (const char* name : {"../escape.json", "/tmp/abs.json", "out/secret.json", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(store.call("load", {{"path", name}}).ok);
  }
  EXPECT_FALSE(stdfs::exists(root / "outside/secret.json"));
  EXPECT_FALSE(stdfs::exists(root / "data/escape.json"));
  write(data / "broken.json", "{not json");
  EXPECT_FALSE(store.call("load", {{"path", "broken.json"}}).ok);
  // Loading a file that does not exist yet still gives a rid, which the refused calls below need.
  auto rid = store.call("load", {{"path", "ok.json"}});
  EXPECT_FALSE(store.call("set", {{"rid", rid.value}, {"key", "k"}}).ok);  // no value
  EXPECT_FALSE(store.call("set", {{"rid", rid.value}, {"key", 1}, {"value", 1}}).ok);
  EXPECT_FALSE(store.call("set", {{"rid", 12345}, {"key", "k"}, {"value", 1}}).ok);
  // Neither the load nor the refused set calls may have created the file.
  EXPECT_FALSE(stdfs::exists(data / "ok.json"));
}

}  // namespace
}  // namespace quelvo::plugins
