# Writes the CTest file of one GoogleTest program, after each build of it (cmake -P, from
# vlk_gtest_groups in tests/CMakeLists.txt): the program lists its cases
# (--gtest_list_tests), and each CTest test runs a group of them through --gtest_filter.
#
# Every process of the strict build costs a third of a second of CPU to start and stop
# (AddressSanitizer registering the globals, the leak check scanning the memory at the end),
# so the cases of a suite run in one process, GROUP_SIZE at most, under the name
# PROGRAM:Suite (PROGRAM:Suite:2 and on when the suite makes several groups). A case named
# in CASE_LISTS (tests/long_tests.cmake: the long cases, vlk_long_tests, and those with a cost
# of their own, vlk_test_costs) is a test of its own under its own name, Suite.Case, which
# that file gives its label "long" or its cost when ctest reads it: the strict build leaves
# out exactly the long cases, and the longest cases start first, alone.
#
# A case that skips itself makes a test of its own "Skipped" in CTest's summary, as
# gtest_discover_tests does; a group with a skipped case passes (CTest's skip expression
# would hide a failing case of the group), and scripts/skip-reasons names every skipped case
# with its reason from the output of either.
#
# Variables: TEST_EXECUTABLE, PROGRAM, TESTS_FILE (written), CASE_LISTS, WORKING_DIRECTORY,
# COST and PROCESSORS (of every test of the program), GROUP_SIZE, TIMEOUT (of the listing).
cmake_minimum_required(VERSION 3.20)
foreach(var IN ITEMS TEST_EXECUTABLE PROGRAM TESTS_FILE CASE_LISTS WORKING_DIRECTORY COST
                     PROCESSORS GROUP_SIZE TIMEOUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "gtest_groups.cmake: ${var} is not set")
  endif()
endforeach()

set(VLK_TEST_LISTS_ONLY ON)
include(${CASE_LISTS})
set(own_tests ${vlk_long_tests})
foreach(entry IN LISTS vlk_test_costs)
  string(REGEX REPLACE ":[0-9]+$" "" name "${entry}")
  list(APPEND own_tests "${name}")
endforeach()

execute_process(COMMAND ${TEST_EXECUTABLE} --gtest_list_tests
                WORKING_DIRECTORY ${WORKING_DIRECTORY}
                TIMEOUT ${TIMEOUT}
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${TESTS_FILE})
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status}):\n${listing}\n${errors}")
endif()
# The values of parameters and type parameters follow a '#': left out, with anything that
# would split the lines otherwise.
string(REGEX REPLACE "[ \t]*#[^\n]*" "" listing "${listing}")
string(REGEX REPLACE "[][;\\]" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(cases_${suite} "")
  elseif(line MATCHES "^  ([A-Za-z0-9_/]+)$" AND NOT suite STREQUAL "")
    list(APPEND cases_${suite} "${suite}.${CMAKE_MATCH_1}")
  endif()
  # Anything else (the line gtest_main prints first) is no test.
endforeach()

set(out "# Written by cmake/gtest_groups.cmake from ${TEST_EXECUTABLE} --gtest_list_tests\n")
set(skip_expression "[==[\\[  SKIPPED \\]]==]")
set(count 0)
macro(add_group name filter extra)
  string(APPEND out
    "add_test([=[${name}]=] ${TEST_EXECUTABLE} [==[--gtest_filter=${filter}]==]${extra})\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY ${WORKING_DIRECTORY}"
    " COST ${COST} PROCESSORS ${PROCESSORS}")
endmacro()
foreach(suite IN LISTS suites)
  set(grouped "")
  foreach(case IN LISTS cases_${suite})
    math(EXPR count "${count} + 1")
    if(case MATCHES "\\.DISABLED_|^DISABLED_")
      # Listed as CTest lists a disabled test, and run only when asked by name.
      add_group("${case}" "${case}" " --gtest_also_run_disabled_tests")
      string(APPEND out " DISABLED TRUE)\n")
    elseif(case IN_LIST own_tests)
      add_group("${case}" "${case}" "")
      string(APPEND out " SKIP_REGULAR_EXPRESSION ${skip_expression})\n")
    else()
      list(APPEND grouped "${case}")
    endif()
  endforeach()
  list(LENGTH grouped n)
  if(n EQUAL 0)
    continue()
  endif()
  # Groups of even sizes, none above GROUP_SIZE.
  math(EXPR groups "(${n} + ${GROUP_SIZE} - 1) / ${GROUP_SIZE}")
  math(EXPR last "${groups} - 1")
  foreach(g RANGE 0 ${last})
    math(EXPR first "${g} * ${n} / ${groups}")
    math(EXPR end "(${g} + 1) * ${n} / ${groups}")
    math(EXPR size "${end} - ${first}")
    list(SUBLIST grouped ${first} ${size} members)
    set(name "${PROGRAM}:${suite}")
    if(groups GREATER 1)
      math(EXPR number "${g} + 1")
      string(APPEND name ":${number}")
    endif()
    if(size EQUAL 1)
      # One case: CTest's skip applies as to a test of its own.
      add_group("${name}" "${members}" "")
      string(APPEND out " SKIP_REGULAR_EXPRESSION ${skip_expression})\n")
    else()
      string(REPLACE ";" ":" filter "${members}")
      add_group("${name}" "${filter}" "")
      string(APPEND out ")\n")
    endif()
  endforeach()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests listed no test:\n${listing}")
endif()
file(WRITE ${TESTS_FILE} "${out}")
