# quelvo_framework_core: what every other module builds against — IPC request/responder types
# and the argument reader, Result, the plugin interface, owned C handles, the main-loop hand-off,
# release versions, UTF-8 checks and the system-browser path. No window code.
file(GLOB QUELVO_FRAMEWORK_CORE_SOURCES CONFIGURE_DEPENDS ${QUELVO_SRC_DIR}/framework/*.cpp)
add_library(quelvo_framework_core STATIC ${QUELVO_FRAMEWORK_CORE_SOURCES})
target_include_directories(quelvo_framework_core PUBLIC ${QUELVO_INCLUDE_ROOTS}/framework_core)
target_link_libraries(quelvo_framework_core PUBLIC PkgConfig::GTK PkgConfig::WEBKIT nlohmann_json::nlohmann_json)

# quelvo_framework_authority: which page may call which operation, with which path scopes.
file(GLOB QUELVO_AUTHORITY_SOURCES CONFIGURE_DEPENDS ${QUELVO_SRC_DIR}/framework/authority/*.cpp)
add_library(quelvo_framework_authority STATIC ${QUELVO_AUTHORITY_SOURCES})
target_link_libraries(quelvo_framework_authority PUBLIC quelvo_framework_core)
