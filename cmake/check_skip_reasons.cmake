# Fails when a test skips itself without saying why: every GTEST_SKIP() of the tests must
# stream its reason (GTEST_SKIP() << "runs in the optimised build"), which scripts/test
# prints after the run, since ctest lists skipped tests without it.
#
#   cmake -DTESTS_DIR=<tests> -P check_skip_reasons.cmake
cmake_minimum_required(VERSION 3.20)
file(GLOB_RECURSE sources "${TESTS_DIR}/*.cpp" "${TESTS_DIR}/*.h")
set(bad)
foreach(source IN LISTS sources)
  file(READ "${source}" text)
  if(text MATCHES "GTEST_SKIP\\(\\)[ \t\r\n]*;")
    list(APPEND bad "${source}")
  endif()
endforeach()
if(bad)
  list(JOIN bad "\n  " files)
  message(FATAL_ERROR "A GTEST_SKIP() without its reason in:\n  ${files}")
endif()
