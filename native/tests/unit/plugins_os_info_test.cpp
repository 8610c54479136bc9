/*
 * Checks that POSIX locale names become language tags and that os-release text yields its version,
 * with an empty result where there is none to give.
 */
#include <gtest/gtest.h>

#include "framework/plugins/os/os_info.hpp"

namespace quelvo::plugins {
namespace {

TEST(OsInfo, LocaleAndVersionParsing) {
  EXPECT_EQ(os::bcp47_from_posix_locale("en_US.UTF-8"), "en-US");
  EXPECT_EQ(os::bcp47_from_posix_locale("de_DE@euro"), "de-DE");
  EXPECT_EQ(os::bcp47_from_posix_locale("pt"), "pt");
  // "C" and "POSIX" name no language, so there is no tag.
  EXPECT_EQ(os::bcp47_from_posix_locale("C.UTF-8"), std::nullopt);
  EXPECT_EQ(os::bcp47_from_posix_locale("POSIX"), std::nullopt);
  EXPECT_EQ(os::bcp47_from_posix_locale(""), std::nullopt);
  EXPECT_EQ(os::os_release_version("NAME=\"Debian\"\nVERSION_ID=\"12\"\n"), "12");
  EXPECT_EQ(os::os_release_version("VERSION_ID=24.04"), "24.04");
  EXPECT_EQ(os::os_release_version("ID=arch\n"), std::nullopt);
}

}  // namespace
}  // namespace quelvo::plugins
