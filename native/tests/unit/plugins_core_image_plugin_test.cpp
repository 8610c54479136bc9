/*
 * Runs the image plugin through a test harness: images are made from pixels, bytes or a path, and
 * later calls name them by the returned handle. The resources plugin closes those handles, which
 * works because both plugins are built from the same services. The tests also cover which webview
 * may use a handle and which input is refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>


#include "plugins_app_dirs_fixture.hpp"
#include "plugins_test_support.hpp"

namespace quelvo::plugins {
namespace {

using nlohmann::json;
using testing::PluginHarness;

TEST(ImageOperations, NewSizeRgbaAndClose) {
  PluginServices services;
  // Positions 4 and 5 of the core list are the image and resources groups. Each harness takes its
  // plugin from a list of its own, and the shared services connect the two.
  PluginHarness image(std::move(make_core_plugins(services)[4]));
  PluginHarness resources(std::move(make_core_plugins(services)[5]));
  // Two RGBA pixels, so 2 x 1 x 4 = 8 bytes.
  const json pixels = json::array({255, 0, 0, 255, 0, 255, 0, 128});
  auto rid = image.call("new", {{"rgba", pixels}, {"width", 2}, {"height", 1}});
  ASSERT_TRUE(rid.ok);
  EXPECT_EQ(image.call("size", {{"rid", rid.value}}).value.dump(), R"({"width":2,"height":1})");
  // Pixels cross as base64 text, not as a JSON number per byte.
  EXPECT_EQ(image.call("rgba", {{"rid", rid.value}}).value, "/wAA/wD/AIA=");
  // Width 3 would need 12 bytes and 8 are given; the next call fails because 256 does not fit in a
  // byte.
  EXPECT_FALSE(image.call("new", {{"rgba", pixels}, {"width", 3}, {"height", 1}}).ok);
  EXPECT_FALSE(image.call("new", {{"rgba", json::array({256, 0, 0, 0})}, {"width", 1}, {"height", 1}}).ok);
  EXPECT_FALSE(image.call("from-bytes", {{"bytes", json::array({1, 2, 3})}}).ok);
  EXPECT_FALSE(image.call("from-path", {{"path", "/etc/passwd"}}).ok);  // outside every scope

  // Another webview cannot close the handle, and the failed attempt leaves it usable for its
  // owner.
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

  // Forgetting a webview drops the handles it made, whichever plugin made them, and leaves those
  // of other webviews alone.
  resources.forget_webview("viewer-1");
  EXPECT_FALSE(image.call("size", {{"rid", dropped.value}}, "viewer-1").ok);
  EXPECT_TRUE(image.call("size", {{"rid", kept.value}}).ok);
}

// A PNG whose header announces `width` x `height`, followed by picture data that does not decode.
std::string png_header(std::uint32_t width, std::uint32_t height) {
  // The chunk type is part of the text because the checksum covers type and data, but not the
  // length field.
  std::string ihdr("IHDR", 4);
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr += static_cast<char>((v >> shift) & 0xff);
  // The explicit length is needed because the literal contains zero bytes.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  std::uint32_t crc = 0xffffffffu;  // PNG's CRC-32
  for (unsigned char c : ihdr) {
    crc ^= c;
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied just when that bit is set.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xffffffffu;
  // The last four bytes are the header's data length in big-endian order: 4 for the width, 4 for
  // the height and 5 more make 13.
  std::string png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
  png += ihdr;
  for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((crc >> shift) & 0xff);
  // The length bytes 00 03 0d 40 are 200000, matching the zeros appended below.
  png += std::string("\x00\x03\x0d\x40IDAT", 8);  // picture data (not valid) follows
  png += std::string(200000, '\0');
  return png;
}

TEST(ImageOperations, AnImageTooLargeToHoldIsRefusedFromItsHeader) {
  PluginServices services;
  PluginHarness image(std::move(make_core_plugins(services)[4]));
  json bytes = json::array();
  // Going through unsigned char keeps bytes above 127 from turning into negative JSON numbers.
  for (unsigned char c : png_header(12000, 12000)) bytes.push_back(c);
  auto reply = image.call("from-bytes", {{"bytes", bytes}});
  EXPECT_FALSE(reply.ok);
  // 12000 x 12000 is 144000000, above the limit of 32 x 1024 x 1024. The picture data cannot be
  // decoded, so this exact message shows that the size was checked first.
  EXPECT_EQ(reply.value, "the image is too large: 144000000 pixels (at most 33554432)");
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
  // The scope belongs to the shared services, so the existing plugin sees the new permission at
  // once.
  ASSERT_TRUE(services.file_scope->allow_file((data / "dot.png").string()).ok());
  auto rid = image.call("from-path", {{"path", (data / "dot.png").string()}});
  ASSERT_TRUE(rid.ok) << rid.value;
  EXPECT_EQ(image.call("size", {{"rid", rid.value}}).value.dump(), R"({"width":2,"height":1})");

  // A device added by allow_file would never end a read.
  ASSERT_TRUE(services.file_scope->allow_file("/dev/zero").ok());
  EXPECT_EQ(image.call("from-path", {{"path", "/dev/zero"}}).value, "not a regular file: /dev/zero");
  // Being in scope is not enough: an allowed directory gets past the scope check and is then
  // refused for its kind.
  ASSERT_TRUE(services.file_scope->allow_file((data / "notes").string()).ok());
  EXPECT_EQ(image.call("from-path", {{"path", (data / "notes").string()}}).value,
            "is a directory: " + (data / "notes").string());
}

}  // namespace
}  // namespace quelvo::plugins
