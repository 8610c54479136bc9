# The framework layer (app, windows, app-origin scheme, IPC bridge, events, navigation policy,
# single-instance and deep-link plugins), the start-up library and the executable quelvo-desktop.
set(QUELVO_FRAMEWORK_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/framework)
file(GLOB QUELVO_FRAMEWORK_SOURCES CONFIGURE_DEPENDS
  ${QUELVO_FRAMEWORK_DIR}/app/*.cpp
  ${QUELVO_FRAMEWORK_DIR}/plugins/single_instance*.cpp
  ${QUELVO_FRAMEWORK_DIR}/plugins/deep_link*.cpp)

add_library(quelvo_framework STATIC ${QUELVO_FRAMEWORK_SOURCES})
target_link_libraries(quelvo_framework PUBLIC quelvo_framework_core PkgConfig::GTK PkgConfig::WEBKIT PkgConfig::SOUP)

file(GLOB QUELVO_LIB_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/lib/*.cpp)
add_library(quelvo_desktop_lib STATIC ${QUELVO_LIB_SOURCES})
target_link_libraries(quelvo_desktop_lib PUBLIC quelvo_framework)

target_link_libraries(quelvo_desktop_lib PUBLIC quelvo_assets quelvo_config quelvo_commands)
if(QUELVO_TEST_HOOKS)
  target_compile_definitions(quelvo_framework PUBLIC QUELVO_TEST_HOOKS=1)
endif()

add_executable(quelvo-desktop ${CMAKE_CURRENT_SOURCE_DIR}/src/main.cpp)
target_link_libraries(quelvo-desktop PRIVATE quelvo_desktop_lib)

file(GLOB QUELVO_FRAMEWORK_TESTS CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/framework/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/lib/*.cpp)
if(QUELVO_FRAMEWORK_TESTS)
  add_executable(quelvo_framework_tests ${QUELVO_FRAMEWORK_TESTS})
  target_link_libraries(quelvo_framework_tests PRIVATE quelvo_desktop_lib GTest::gtest_main)
  gtest_discover_tests(quelvo_framework_tests)
endif()

# Benchmark helpers (built on demand by bench/startup/run.sh).
add_executable(quelvo_bench_serve EXCLUDE_FROM_ALL ${QUELVO_ROOT}/bench/startup/serve_bundle.cpp)
target_link_libraries(quelvo_bench_serve PRIVATE quelvo_assets)
add_executable(quelvo_bench_bare_webview EXCLUDE_FROM_ALL ${QUELVO_ROOT}/bench/startup/bare_webview.c)
target_link_libraries(quelvo_bench_bare_webview PRIVATE PkgConfig::GTK PkgConfig::WEBKIT)
