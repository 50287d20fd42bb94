# vexmar_add_gtest_selection(NAME <test> PROGRAM <GoogleTest target> CASES <case or pattern>...)
#   adds a test that runs only these cases of the program, each one a GoogleTest filter pattern
#   ("Suite.Case", "Suite.*"). A pattern that selects no case fails the test: GoogleTest itself
#   passes a filter that matches nothing, so a renamed case would drop out unnoticed.
function(vexmar_add_gtest_selection)
  cmake_parse_arguments(ARG "" "NAME;PROGRAM" "CASES" ${ARGN})
  add_test(NAME ${ARG_NAME}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/run-gtest-selection $<TARGET_FILE:${ARG_PROGRAM}> ${ARG_CASES})
endfunction()
