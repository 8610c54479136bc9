# quelvo_framework_app: the application (life cycle, windows, app-origin scheme, IPC bridge,
# events, navigation policy, the framework's own operation groups, test hooks).
file(GLOB QUELVO_FRAMEWORK_APP_SOURCES CONFIGURE_DEPENDS ${QUELVO_SRC_DIR}/framework/app/*.cpp)
add_library(quelvo_framework_app STATIC ${QUELVO_FRAMEWORK_APP_SOURCES})
target_link_libraries(quelvo_framework_app PUBLIC quelvo_framework_core quelvo_framework_authority
  PkgConfig::GTK PkgConfig::WEBKIT PkgConfig::SOUP)
if(QUELVO_TEST_HOOKS)
  target_compile_definitions(quelvo_framework_app PRIVATE QUELVO_TEST_HOOKS=1)
endif()

# quelvo_framework_plugins: single instance, deep link, shell, dialog, fs, os, store, updater and
# the core groups (path, app, window, webview, image, resources, menu, tray).
file(GLOB_RECURSE QUELVO_PLUGINS_SOURCES CONFIGURE_DEPENDS ${QUELVO_SRC_DIR}/framework/plugins/*.cpp)
add_library(quelvo_framework_plugins STATIC ${QUELVO_PLUGINS_SOURCES})
target_include_directories(quelvo_framework_plugins PUBLIC ${QUELVO_INCLUDE_ROOTS}/framework_plugins)
target_link_libraries(quelvo_framework_plugins PUBLIC quelvo_framework_core quelvo_framework_authority
  PkgConfig::GTK PkgConfig::WEBKIT PkgConfig::SOUP)

# quelvo-web-process: the module WebKit loads into the application's web processes (file bytes
# handed to a page). Built beside the executable, in the folder the application points WebKit at.
pkg_check_modules(WEBKIT_WEB_PROCESS REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(quelvo-web-process MODULE ${QUELVO_SRC_DIR}/framework/web_process/page_file_bytes_module.cpp)
target_include_directories(quelvo-web-process PRIVATE ${QUELVO_INCLUDE_ROOTS}/framework_core)
target_link_libraries(quelvo-web-process PRIVATE PkgConfig::WEBKIT_WEB_PROCESS)
set_target_properties(quelvo-web-process PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web-process)
