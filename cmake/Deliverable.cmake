# A deliverable carries its own copy of the core and exports only its entry points:
# without --exclude-libs and a version script, two copies in one process interpose on each other.
function(vexmar_link_private_core target version_script)
  target_link_libraries(${target} PRIVATE base_core)
  target_link_options(${target} PRIVATE
    -Wl,--exclude-libs,ALL
    -Wl,--version-script=${version_script}
    -Wl,-z,defs)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${version_script})
endfunction()

# A CTest case that the deliverable exports exactly the expected names (see scripts/check-exports).
function(vexmar_add_export_test target)
  add_test(NAME ${target}.exports
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-exports $<TARGET_FILE:${target}> ${ARGN})
endfunction()
