/*
 * Checks that the bus name is the identifier plus a suffix, and that the object path is the same
 * name with slashes for dots.
 */
#include <gtest/gtest.h>

#include "framework/plugins/single_instance.hpp"

TEST(SingleInstance, BusNamesComeFromTheIdentifier) {
  auto names = quelvo::plugins::single_instance_names("io.quelvo.desktop");
  EXPECT_EQ(names.bus_name, "io.quelvo.desktop.SingleInstance");
  EXPECT_EQ(names.object_path, "/io/quelvo/desktop/SingleInstance");
  EXPECT_EQ(names.interface, names.bus_name);
}
