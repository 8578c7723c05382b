# How every test of the build is registered with CTest.
#
# Each test runs through tests/support/hermetic_run: a HOME, XDG folders, TMPDIR and working
# folder of its own, made fresh and removed afterwards, so tests leave nothing in the user's
# home or the tree and can run in any order and side by side (ctest -j). Each has a timeout, so
# that a hang shows the test's name within a minute instead of stalling the run.

set(MARLIX_TEST_LAUNCHER ${PROJECT_SOURCE_DIR}/tests/support/hermetic_run)
set(MARLIX_TEST_TIMEOUT 60)

# marlix_test_command(NAME name COMMAND command... [TIMEOUT seconds]): add_test through the
# launcher, for tests that are not GoogleTest programs.
function(marlix_test_command)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT" "COMMAND" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${MARLIX_TEST_TIMEOUT})
  endif()
  add_test(NAME ${ARG_NAME} COMMAND ${MARLIX_TEST_LAUNCHER} ${ARG_COMMAND})
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

# marlix_discover_tests(target [ENVIRONMENT var=value...]): every case of a GoogleTest program
# as a test of its own, run through the launcher (its discovery too).
function(marlix_discover_tests target)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${MARLIX_TEST_LAUNCHER})
  # Every table names its cases (tests/support/named_case.h), so a case is listed by that name
  # alone, without the printed value that discovery would otherwise append to it.
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
                       PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}" TIMEOUT ${MARLIX_TEST_TIMEOUT})
endfunction()
