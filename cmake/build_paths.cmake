# The paths of the checkout and of the build that the test, benchmark and fuzz programs
# use (VLK_SOURCE_DIR, VLK_TEST_DATA, the programs they run). They are compiled into one
# generated source file of each program instead of being passed on every compile line as
# definitions: every other file then compiles alike in any checkout, so a compiler cache
# with a base folder (CCACHE_BASEDIR) serves a fresh clone from the objects of another.
# tests/support/build_paths.h, included in every file of the program, declares them and
# defines the macros.
#
#   vlk_build_paths(<target> <PUBLIC|PRIVATE> NAME=VALUE...)
function(vlk_build_paths target scope)
  set(content "#include \"support/build_paths.h\"\n")
  foreach(pair IN LISTS ARGN)
    string(FIND "${pair}" "=" eq)
    string(SUBSTRING "${pair}" 0 ${eq} name)
    math(EXPR start "${eq} + 1")
    string(SUBSTRING "${pair}" ${start} -1 value)
    string(APPEND content "const char vlk_path_${name}[] = \"${value}\";\n")
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_build_paths.cpp)
  file(GENERATE OUTPUT ${out} CONTENT "${content}")
  target_sources(${target} PRIVATE ${out})
  # It includes the header itself and defines a few strings: a precompiled header of its
  # program (GoogleTest, the state) would cost it seconds for nothing (3 s of CPU instead of
  # 0.2 s in the strict build, for each test program).
  set_source_files_properties(${out} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/tests)
  # A program whose files read a precompiled header has the header first in it instead
  # (VLK_BUILD_PATHS_IN_PCH, set by its caller): the compiler reads a precompiled header only
  # before any other code.
  if(NOT VLK_BUILD_PATHS_IN_PCH)
    target_compile_options(${target} ${scope}
      "SHELL:-include ${PROJECT_SOURCE_DIR}/tests/support/build_paths.h")
  endif()
endfunction()
