# A deliverable carries its own copy of the core and exports only its entry points:
# without --exclude-libs and a version script, two copies in one process interpose on each other.
function(vexmar_link_private_core target version_script)
  target_link_libraries(${target} PRIVATE base_core)
  target_link_options(${target} PRIVATE
    -Wl,--exclude-libs,ALL
    -Wl,--version-script=${version_script}
    -Wl,-z,defs)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${version_script})
  set_property(TARGET ${target} PROPERTY VEXMAR_VERSION_SCRIPT ${version_script})
endfunction()

# A CTest case that the deliverable exports exactly the expected names (see scripts/check-exports).
# The version nodes of its version script, if it has one, are no exports.
function(vexmar_add_export_test target)
  get_target_property(_script ${target} VEXMAR_VERSION_SCRIPT)
  set(_options)
  if(_script)
    set(_options --version-script ${_script})
  endif()
  add_test(NAME ${target}.exports
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-exports ${_options} $<TARGET_FILE:${target}> ${ARGN})
endfunction()
