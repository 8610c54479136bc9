# quelvo_framework_core: what other native modules build against — IPC request/responder types,
# the plugin interface, main-loop hand-off and the system-browser path. No window or WebKit code.
add_library(quelvo_framework_core STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/src/framework/ipc.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/framework/main_loop.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/framework/plugin.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/framework/system_browser.cpp)
target_include_directories(quelvo_framework_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(quelvo_framework_core PUBLIC PkgConfig::GTK nlohmann_json::nlohmann_json)
