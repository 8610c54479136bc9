# quelvo_commands: the application's own native commands (secret store, file scope, platform
# information and the long-running task commands).
file(GLOB QUELVO_COMMANDS_SOURCES CONFIGURE_DEPENDS ${QUELVO_SRC_DIR}/commands/*.cpp)
add_library(quelvo_commands STATIC ${QUELVO_COMMANDS_SOURCES})
target_include_directories(quelvo_commands PUBLIC ${QUELVO_INCLUDE_ROOTS}/commands)
target_link_libraries(quelvo_commands PUBLIC quelvo_framework_plugins quelvo_config PkgConfig::SECRET PkgConfig::CURL)
if(QUELVO_TEST_HOOKS)
  target_compile_definitions(quelvo_commands PRIVATE QUELVO_TEST_HOOKS=1)
endif()

# Unit tests of the commands, the authority and the plugins. The secret-store suites need a
# session bus: they run under small wrappers that start a private bus (with an unlocked keyring,
# or with no Secret Service at all).
file(GLOB QUELVO_COMMANDS_TESTS CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/commands_*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/authority_*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/framework_*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/plugins_*.cpp)
if(QUELVO_COMMANDS_TESTS)
  add_executable(quelvo_commands_tests ${QUELVO_COMMANDS_TESTS})
  target_link_libraries(quelvo_commands_tests PRIVATE quelvo_commands GTest::gtest_main)
  gtest_discover_tests(quelvo_commands_tests TEST_FILTER "-Keyring*:NoSecretService*")
endif()

set(QUELVO_KEYRING_WRAPPERS ${CMAKE_CURRENT_SOURCE_DIR}/tests/unit/keyring)
if(TARGET quelvo_commands_tests)
  add_test(NAME secret_store_with_keyring
    COMMAND ${QUELVO_KEYRING_WRAPPERS}/with-keyring.sh $<TARGET_FILE:quelvo_commands_tests> --gtest_filter=Keyring*)
  add_test(NAME secret_store_without_service
    COMMAND ${QUELVO_KEYRING_WRAPPERS}/without-secret-service.sh $<TARGET_FILE:quelvo_commands_tests> --gtest_filter=NoSecretService*)
  add_test(NAME secret_store_without_bus
    COMMAND env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quelvo-no-bus DISPLAY=
      $<TARGET_FILE:quelvo_commands_tests> --gtest_filter=NoSecretService*)
  set_tests_properties(secret_store_with_keyring secret_store_without_service secret_store_without_bus
    PROPERTIES TIMEOUT 120)
endif()

# The conversion benchmark (bench/convert/run.sh builds it on demand).
add_executable(quelvo_bench_convert EXCLUDE_FROM_ALL ${QUELVO_ROOT}/bench/convert/convert_bench.cpp)
target_link_libraries(quelvo_bench_convert PRIVATE quelvo_commands)

# The api_fetch big-reply benchmark (bench/api-fetch/run.sh builds it on demand).
add_executable(quelvo_bench_api_fetch EXCLUDE_FROM_ALL ${QUELVO_ROOT}/bench/api-fetch/fetch_bench.cpp)
target_link_libraries(quelvo_bench_api_fetch PRIVATE quelvo_commands quelvo_framework_app)
