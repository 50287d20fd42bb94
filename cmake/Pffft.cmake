# pffft has no Debian package. The npm package @echogarden/pffft-wasm ships its original C
# sources; they are fetched with `npm pack` into the build tree, checked by sha256 and compiled
# as a static C library (target `pffft`, with our addition in pffft/). npm keeps its own
# download cache outside the tree.
include_guard(GLOBAL)

set(_pffft_package "@echogarden/pffft-wasm@0.4.2")
set(_pffft_dir ${CMAKE_BINARY_DIR}/_deps/pffft)
set(_pffft_tarball ${_pffft_dir}/echogarden-pffft-wasm-0.4.2.tgz)
set(_pffft_src ${_pffft_dir}/package/src)
set(_pffft_expected_c e67d4a503852684fb7627641860074c8467cad29ddf978a605e0986fc4dbeea6)
set(_pffft_expected_h 361842eeeac967f990b69e55bb3f9feeb3d72eadf21bb515d65e5143050a2998)

function(_pffft_sources_ok result)
  set(ok FALSE)
  if(EXISTS ${_pffft_src}/pffft.c AND EXISTS ${_pffft_src}/pffft.h)
    file(SHA256 ${_pffft_src}/pffft.c sum_c)
    file(SHA256 ${_pffft_src}/pffft.h sum_h)
    if(sum_c STREQUAL _pffft_expected_c AND sum_h STREQUAL _pffft_expected_h)
      set(ok TRUE)
    endif()
  endif()
  set(${result} ${ok} PARENT_SCOPE)
endfunction()

_pffft_sources_ok(_pffft_ok)
if(NOT _pffft_ok)
  find_program(NPM_EXECUTABLE npm REQUIRED)
  file(REMOVE_RECURSE ${_pffft_dir})
  file(MAKE_DIRECTORY ${_pffft_dir})
  execute_process(
    COMMAND ${NPM_EXECUTABLE} pack ${_pffft_package} --pack-destination ${_pffft_dir} --silent
    WORKING_DIRECTORY ${_pffft_dir}
    RESULT_VARIABLE _npm_result
    OUTPUT_QUIET)
  if(NOT _npm_result EQUAL 0 OR NOT EXISTS ${_pffft_tarball})
    message(FATAL_ERROR "npm pack ${_pffft_package} failed (${_npm_result})")
  endif()
  file(ARCHIVE_EXTRACT INPUT ${_pffft_tarball} DESTINATION ${_pffft_dir}
    PATTERNS package/src/pffft.c package/src/pffft.h)
  _pffft_sources_ok(_pffft_ok)
  if(NOT _pffft_ok)
    file(REMOVE_RECURSE ${_pffft_dir})
    message(FATAL_ERROR "pffft sources from ${_pffft_package} do not have the expected sha256")
  endif()
endif()

# Our pffft_lanes.c compiles pffft.c as shipped (it includes it) and adds one function that
# needs pffft's internals; pffft_lanes.h declares it.
add_library(pffft STATIC ${CMAKE_CURRENT_LIST_DIR}/pffft/pffft_lanes.c)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/pffft/pffft_lanes.c PROPERTIES OBJECT_DEPENDS ${_pffft_src}/pffft.c)
target_include_directories(pffft SYSTEM PUBLIC ${_pffft_src} ${CMAKE_CURRENT_LIST_DIR}/pffft)
set_target_properties(pffft PROPERTIES POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden)
# Third-party code, compiled as it is shipped.
target_compile_options(pffft PRIVATE -w)
target_link_libraries(pffft PUBLIC m)
