# quelvo_desktop_lib: the composition root (configuration into the framework's context, the one
# access authority, the plugins in their order, the commands, the embedded web build) and the
# executable quelvo-desktop.
file(GLOB QUELVO_LIB_SOURCES CONFIGURE_DEPENDS ${QUELVO_SRC_DIR}/lib/*.cpp)
add_library(quelvo_desktop_lib STATIC ${QUELVO_LIB_SOURCES} ${QUELVO_ASSETS_GEN_DIR}/embedded_assets.cpp)
target_include_directories(quelvo_desktop_lib PUBLIC ${QUELVO_INCLUDE_ROOTS}/lib)
target_link_libraries(quelvo_desktop_lib PUBLIC
  quelvo_framework_app quelvo_framework_plugins quelvo_framework_assets quelvo_commands quelvo_config)

add_executable(quelvo-desktop ${QUELVO_SRC_DIR}/main.cpp)
target_link_libraries(quelvo-desktop PRIVATE quelvo_desktop_lib)
add_dependencies(quelvo-desktop quelvo-web-process)

file(GLOB QUELVO_FRAMEWORK_TESTS CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/framework/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/lib/*.cpp)
if(QUELVO_FRAMEWORK_TESTS)
  add_executable(quelvo_framework_tests ${QUELVO_FRAMEWORK_TESTS})
  target_link_libraries(quelvo_framework_tests PRIVATE quelvo_desktop_lib GTest::gtest_main)
  gtest_discover_tests(quelvo_framework_tests)
endif()

# Every include in native/src points down the layers.
add_executable(quelvo_layering_test ${CMAKE_CURRENT_SOURCE_DIR}/tests/layering_test.cpp)
target_compile_definitions(quelvo_layering_test PRIVATE QUELVO_SOURCE_DIR="${QUELVO_SRC_DIR}")
target_link_libraries(quelvo_layering_test PRIVATE GTest::gtest_main)
gtest_discover_tests(quelvo_layering_test)

# Benchmark helpers (built on demand by bench/startup/run.sh).
add_executable(quelvo_bench_serve EXCLUDE_FROM_ALL ${QUELVO_ROOT}/bench/startup/serve_bundle.cpp)
target_link_libraries(quelvo_bench_serve PRIVATE quelvo_desktop_lib)
add_executable(quelvo_bench_bare_webview EXCLUDE_FROM_ALL ${QUELVO_ROOT}/bench/startup/bare_webview.c)
target_link_libraries(quelvo_bench_bare_webview PRIVATE PkgConfig::GTK PkgConfig::WEBKIT)
