#pragma once
// Names the single-instance plugin uses on the session bus, derived from the app identifier.
#include <string>
#include <string_view>

namespace quelvo::plugins {

struct SingleInstanceNames {
  std::string bus_name;     // "<identifier>.SingleInstance"
  std::string object_path;  // "/<identifier with dots as slashes>/SingleInstance"
  std::string interface;    // same as the bus name
  std::string method;       // "ExecuteCallback", arguments (as argv, s cwd)
};

SingleInstanceNames single_instance_names(std::string_view identifier);

}  // namespace quelvo::plugins
