# Include roots, one per layer. Sources include by path from native/src ("framework/ipc.hpp",
# "commands/secret_store.hpp"); a layer's root holds links to its own folders only, and a
# target sees the roots of the targets it links. Exposing native/src itself would let any file
# include any other.
set(QUELVO_SRC_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src)
set(QUELVO_INCLUDE_ROOTS ${CMAKE_CURRENT_BINARY_DIR}/include)

# quelvo_include_root(<layer> <path>...): <build>/include/<layer>/<path> links to src/<path>.
function(quelvo_include_root layer)
  foreach(path IN LISTS ARGN)
    set(link ${QUELVO_INCLUDE_ROOTS}/${layer}/${path})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${QUELVO_SRC_DIR}/${path} ${link} SYMBOLIC)
  endforeach()
endfunction()

# The framework core is every entry of src/framework except plugins/ (re-read when entries change).
file(GLOB quelvo_framework_entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${QUELVO_SRC_DIR}
  ${QUELVO_SRC_DIR}/framework/*)
list(REMOVE_ITEM quelvo_framework_entries framework/plugins)
file(REMOVE_RECURSE ${QUELVO_INCLUDE_ROOTS})
quelvo_include_root(framework_core ${quelvo_framework_entries})
quelvo_include_root(framework_plugins framework/plugins)
quelvo_include_root(config config)
quelvo_include_root(commands commands)
quelvo_include_root(lib lib)
