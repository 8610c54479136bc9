# Embedded web assets and the compiled-in configuration.
#   quelvo_config            identity, window record, policy text, plugin settings, window icon
#   quelvo_framework_assets  the serving rules (no data), used by the unit tests with fixture tables
# The table packed from the web build (${QUELVO_DIST_DIR}) is compiled into quelvo_desktop_lib.
set(QUELVO_ASSETS_GEN_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated/assets)
set(QUELVO_BROTLI_QUALITY 11 CACHE STRING "brotli quality (0-11) for the embedded web assets")
set(QUELVO_PACKAGE_AUTHORS "qUELVo" CACHE STRING "maker's name in the package information")
# Base64 of the two-line public key text the updater verifies packages against. Release builds
# set their own; the default only has the right form.
set(QUELVO_UPDATE_PUBLIC_KEY
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDNDNzM2ODAyQ0IzNzhFMzIKUldReWpqZkxBbWh6UEV5aTFTNFNMZ0paWTB5VVJ6WjNHZXpmZzllRUtrNE5ET2kzZ0NoYlc4bnUK"
  CACHE STRING "update-signing public key (152 characters of base64)")

if(NOT QUELVO_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "QUELVO_UPDATE_PUBLIC_KEY must be standard base64")
endif()
string(LENGTH "${QUELVO_UPDATE_PUBLIC_KEY}" quelvo_key_length)
if(NOT quelvo_key_length EQUAL 152)
  message(FATAL_ERROR "QUELVO_UPDATE_PUBLIC_KEY must be 152 characters, not ${quelvo_key_length}")
endif()
if(NOT QUELVO_PACKAGE_AUTHORS MATCHES "^[^\"\\\\]*$")
  message(FATAL_ERROR "QUELVO_PACKAGE_AUTHORS must not contain quotes or backslashes")
endif()

# --- profile settings (the same file feeds the web build) -------------------------------
if(NOT PROFILE MATCHES "^[a-z0-9][a-z0-9-]*$")
  message(FATAL_ERROR "PROFILE must be a plain name such as local or release, not '${PROFILE}'")
endif()
if(NOT EXISTS ${QUELVO_PROFILE_FILE})
  message(FATAL_ERROR "profile ${PROFILE} not found: ${QUELVO_PROFILE_FILE}")
endif()
file(READ ${QUELVO_PROFILE_FILE} quelvo_profile_json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUELVO_PROFILE_FILE})
string(JSON QUELVO_PROFILE_SCHEME GET "${quelvo_profile_json}" scheme)
string(JSON QUELVO_PROFILE_PORT GET "${quelvo_profile_json}" port)
string(JSON QUELVO_PROFILE_SERVICE_DOMAIN GET "${quelvo_profile_json}" serviceDomain)
string(JSON QUELVO_PROFILE_APP_HOST GET "${quelvo_profile_json}" appHost)
# These go into the page's security policy: only plain host names and numbers are accepted.
if(NOT QUELVO_PROFILE_SCHEME MATCHES "^https?$")
  message(FATAL_ERROR "profile ${PROFILE}: scheme must be http or https")
endif()
if(NOT QUELVO_PROFILE_PORT MATCHES "^[0-9]+$" OR QUELVO_PROFILE_PORT GREATER 65535)
  message(FATAL_ERROR "profile ${PROFILE}: port must be a number up to 65535")
endif()
foreach(host QUELVO_PROFILE_SERVICE_DOMAIN QUELVO_PROFILE_APP_HOST)
  if(NOT ${host} MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$")
    message(FATAL_ERROR "profile ${PROFILE}: '${${host}}' is not a host name")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/src/config/build_settings.cpp.in
  ${QUELVO_ASSETS_GEN_DIR}/build_settings.cpp @ONLY)

# --- build-time tools ------------------------------------------------------------------------
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
find_package(ZLIB REQUIRED)

add_library(quelvo_packer_core STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/packer/asset_pack.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/packer/html_scan.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/packer/script_hash.cpp)
target_include_directories(quelvo_packer_core PUBLIC
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/packer ${QUELVO_INCLUDE_ROOTS}/framework_core)
target_link_libraries(quelvo_packer_core PUBLIC PkgConfig::GLIB PkgConfig::BROTLI)

add_executable(quelvo-asset-packer ${CMAKE_CURRENT_SOURCE_DIR}/tools/packer/packer_main.cpp)
target_link_libraries(quelvo-asset-packer PRIVATE quelvo_packer_core)

add_library(quelvo_icon_art STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/icon/icon_art.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/icon/png_writer.cpp)
target_include_directories(quelvo_icon_art PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tools/icon)
target_link_libraries(quelvo_icon_art PUBLIC ZLIB::ZLIB)
add_executable(quelvo-icon-gen ${CMAKE_CURRENT_SOURCE_DIR}/tools/icon/icon_main.cpp)
target_link_libraries(quelvo-icon-gen PRIVATE quelvo_icon_art)

# `cmake --build <dir> --target quelvo_packaging_icons` redraws the committed icons/*.png.
add_custom_target(quelvo_packaging_icons
  COMMAND quelvo-icon-gen png 32 ${CMAKE_CURRENT_SOURCE_DIR}/icons/32x32.png
  COMMAND quelvo-icon-gen png 128 ${CMAKE_CURRENT_SOURCE_DIR}/icons/128x128.png
  COMMAND quelvo-icon-gen png 256 ${CMAKE_CURRENT_SOURCE_DIR}/icons/128x128@2x.png
  COMMENT "Drawing the packaging icons")

# --- generated sources ----------------------------------------------------------------------
add_custom_command(
  OUTPUT ${QUELVO_ASSETS_GEN_DIR}/window_icon.cpp
  COMMAND quelvo-icon-gen source ${QUELVO_ASSETS_GEN_DIR}/window_icon.cpp
  DEPENDS quelvo-icon-gen
  COMMENT "Drawing the default window icon")

# Re-globbed on every build, so files added to or removed from the web build re-run the packer.
file(GLOB_RECURSE QUELVO_DIST_FILES CONFIGURE_DEPENDS ${QUELVO_DIST_DIR}/*)
set(quelvo_packer_outputs ${QUELVO_ASSETS_GEN_DIR}/embedded_assets.cpp ${QUELVO_ASSETS_GEN_DIR}/embedded_assets.bin)
if(NOT EXISTS ${QUELVO_DIST_DIR}/index.html)
  message(WARNING "${QUELVO_DIST_DIR}/index.html is missing: run the web build first (npx vite build)")
  # Always run, so the build stops with the packer's message until the web build exists.
  list(APPEND quelvo_packer_outputs ${QUELVO_ASSETS_GEN_DIR}/packer-always-runs)
  set_source_files_properties(${QUELVO_ASSETS_GEN_DIR}/packer-always-runs PROPERTIES SYMBOLIC TRUE)
endif()
add_custom_command(
  OUTPUT ${quelvo_packer_outputs}
  COMMAND quelvo-asset-packer ${QUELVO_DIST_DIR} ${QUELVO_ASSETS_GEN_DIR} ${QUELVO_BROTLI_QUALITY}
  DEPENDS quelvo-asset-packer ${QUELVO_DIST_FILES}
  COMMENT "Packing the web build into the asset table"
  VERBATIM)
# The assembler pulls the blob in with .incbin, which no dependency scanner sees.
set_source_files_properties(${QUELVO_ASSETS_GEN_DIR}/embedded_assets.cpp PROPERTIES
  OBJECT_DEPENDS ${QUELVO_ASSETS_GEN_DIR}/embedded_assets.bin)

# --- libraries ------------------------------------------------------------------------------
add_library(quelvo_config STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/src/config/app_config.cpp
  ${QUELVO_ASSETS_GEN_DIR}/build_settings.cpp
  ${QUELVO_ASSETS_GEN_DIR}/window_icon.cpp)
target_include_directories(quelvo_config PUBLIC ${QUELVO_INCLUDE_ROOTS}/config)
target_link_libraries(quelvo_config PUBLIC quelvo_framework_core nlohmann_json::nlohmann_json)

file(GLOB QUELVO_ASSETS_CORE_SOURCES CONFIGURE_DEPENDS ${QUELVO_SRC_DIR}/framework/assets/*.cpp)
add_library(quelvo_framework_assets STATIC ${QUELVO_ASSETS_CORE_SOURCES})
target_link_libraries(quelvo_framework_assets PUBLIC quelvo_framework_core PkgConfig::BROTLI)

# --- unit tests -----------------------------------------------------------------------------
file(GLOB QUELVO_ASSETS_TEST_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/assets_*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/config_*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/packer_*.cpp)
if(QUELVO_ASSETS_TEST_SOURCES)
  add_executable(quelvo_assets_tests ${QUELVO_ASSETS_TEST_SOURCES})
  target_link_libraries(quelvo_assets_tests PRIVATE quelvo_desktop_lib quelvo_packer_core quelvo_icon_art GTest::gtest_main)
  gtest_discover_tests(quelvo_assets_tests)
endif()
