#include <gtest/gtest.h>


#include "plugins_app_dirs_fixture.hpp"
#include "plugins_test_support.hpp"

namespace quelvo::plugins {
namespace {

using nlohmann::json;
using testing::PluginHarness;

TEST(ImageOperations, NewSizeRgbaAndClose) {
  PluginServices services;
  PluginHarness image(std::move(make_core_plugins(services)[4]));
  PluginHarness resources(std::move(make_core_plugins(services)[5]));
  const json pixels = json::array({255, 0, 0, 255, 0, 255, 0, 128});
  auto rid = image.call("new", {{"rgba", pixels}, {"width", 2}, {"height", 1}});
  ASSERT_TRUE(rid.ok);
  EXPECT_EQ(image.call("size", {{"rid", rid.value}}).value.dump(), R"({"width":2,"height":1})");
  EXPECT_EQ(image.call("rgba", {{"rid", rid.value}}).value, pixels);
  EXPECT_FALSE(image.call("new", {{"rgba", pixels}, {"width", 3}, {"height", 1}}).ok);
  EXPECT_FALSE(image.call("new", {{"rgba", json::array({256, 0, 0, 0})}, {"width", 1}, {"height", 1}}).ok);
  EXPECT_FALSE(image.call("from-bytes", {{"bytes", json::array({1, 2, 3})}}).ok);
  EXPECT_FALSE(image.call("from-path", {{"path", "/etc/passwd"}}).ok);  // outside every scope

  EXPECT_FALSE(resources.call("close", {{"rid", rid.value}}, "viewer-1").ok);
  EXPECT_TRUE(resources.call("close", {{"rid", rid.value}}).ok);
  EXPECT_FALSE(image.call("size", {{"rid", rid.value}}).ok);
}

TEST(ImageOperations, APageThatIsGoneLosesItsHandles) {
  PluginServices services;
  PluginHarness image(std::move(make_core_plugins(services)[4]));
  PluginHarness resources(std::move(make_core_plugins(services)[5]));
  const json args = {{"rgba", json::array({1, 2, 3, 4})}, {"width", 1}, {"height", 1}};
  auto kept = image.call("new", args);
  auto dropped = image.call("new", args, "viewer-1");
  ASSERT_TRUE(kept.ok && dropped.ok);

  resources.forget_webview("viewer-1");
  EXPECT_FALSE(image.call("size", {{"rid", dropped.value}}, "viewer-1").ok);
  EXPECT_TRUE(image.call("size", {{"rid", kept.value}}).ok);
}

using ImageFromPath = AppDirsFixture;

// Image files are read like the file-system plugin's reads: in scope, and ordinary files only.
TEST_F(ImageFromPath, ReadsInScopeOrdinaryFilesOnly) {
  PluginHarness image(std::move(make_core_plugins(services)[4]));
  const std::string png(
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x06\x00"
      "\x00\x00\xf4\x22\x7f\x8a\x00\x00\x00\x0e\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x42\x0d\x00\x0f\x7a\x03"
      "\x7e\x77\xe9\x7f\x97\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
      71);
  write(data / "dot.png", png);
  EXPECT_FALSE(image.call("from-path", {{"path", (data / "dot.png").string()}}).ok);  // not allowed yet
  ASSERT_TRUE(services.file_scope->allow_file((data / "dot.png").string()).ok());
  auto rid = image.call("from-path", {{"path", (data / "dot.png").string()}});
  ASSERT_TRUE(rid.ok) << rid.value;
  EXPECT_EQ(image.call("size", {{"rid", rid.value}}).value.dump(), R"({"width":2,"height":1})");

  // A device added by allow_file would never end a read.
  ASSERT_TRUE(services.file_scope->allow_file("/dev/zero").ok());
  EXPECT_EQ(image.call("from-path", {{"path", "/dev/zero"}}).value, "not a regular file: /dev/zero");
  ASSERT_TRUE(services.file_scope->allow_file((data / "notes").string()).ok());
  EXPECT_EQ(image.call("from-path", {{"path", (data / "notes").string()}}).value,
            "is a directory: " + (data / "notes").string());
}

}  // namespace
}  // namespace quelvo::plugins
