# cmake -DSOURCE_DIR=... -P test_registration.cmake
# Every test is registered through cmake/MarlixTests.cmake, which runs it in a home of its own
# with a timeout. A plain add_test or gtest_discover_tests elsewhere would run a test in the
# user's home without a timeout; this names each such place.
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*CMakeLists.txt ${SOURCE_DIR}/*.cmake)
set(bad "")
foreach(file ${files})
  if(file MATCHES "^(build[^/]*|cmake/MarlixTests\\.cmake|tests/cmake/test_registration\\.cmake)" OR file MATCHES "^\\.")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*(add_test|gtest_discover_tests|gtest_add_tests)[ \t]*\\(")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    list(APPEND bad "${file}: ${line}")
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n  " text)
  message(FATAL_ERROR "tests registered past cmake/MarlixTests.cmake (use marlix_add_test or marlix_test_command):\n  ${text}")
endif()
message(STATUS "every test is registered through cmake/MarlixTests.cmake")
