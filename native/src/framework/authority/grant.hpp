#pragma once
// The access grant compiled into the executable: which framework and plugin operations the
// page in the window "main", served from the application's own origin, may call.
#include <span>
#include <string_view>

#include "framework/authority/authority.hpp"

namespace quelvo::authority {

// Every operation key the grant admits, in key order (137 keys).
std::span<const std::string_view> granted_keys();

// The scope id the text-file read carries besides its unscoped entry.
inline constexpr int kAppDirsScopeId = 1;
// The scope id of file writes: the folder where the viewer stages documents for conversion
// ("convert-input" in the application's cache directory), nothing else.
inline constexpr int kStagingScopeId = 2;

// The four tables: allowed operations, denied operations (empty), operation scopes (one entry,
// the cache and data directories) and global scopes (the file-system plugin, empty).
Tables granted_tables();

}  // namespace quelvo::authority
