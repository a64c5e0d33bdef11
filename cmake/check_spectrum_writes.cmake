# Fails when a routine below the run drivers sets the state's current spectrum (v.iong).
#
#   cmake -DSOURCE_DIR=<src> -P check_spectrum_writes.cmake
#
# The compiler refuses a plain assignment to the index (datamodel/spectrum_index.h): setting
# it needs a key made by one of two selections. This script keeps the selections where they
# belong:
#  - the run drivers' selection (control/spectrum_selection.h: SpectrumSelection,
#    select_spectrum, SelectedSpectrum) is named in src/control/ only;
#  - the key (SpectrumIndex::Key) is named by datamodel/spectrum_index.h and the run
#    drivers' selection only.
# Every routine below the run drivers takes the spectrum as an argument.
cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_spectrum_writes.cmake: SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
list(SORT sources)
list(LENGTH sources nsources)
if(nsources LESS 100)
  message(FATAL_ERROR "check_spectrum_writes.cmake: found only ${nsources} source files in ${SOURCE_DIR}")
endif()
set(faults)
foreach(rel IN LISTS sources)
  file(STRINGS "${SOURCE_DIR}/${rel}" lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*//")
      continue()  # a comment sets nothing
    endif()
    if(NOT rel MATCHES "^control/" AND NOT rel STREQUAL "datamodel/spectrum_index.h" AND line MATCHES "(SpectrumSelection::|select_spectrum|SelectedSpectrum|control/spectrum_selection\\.h)")
      list(APPEND faults "${rel}: names the run drivers' choice of spectrum: ${line}")
    endif()
    if(line MATCHES "SpectrumIndex::Key" AND NOT rel STREQUAL "datamodel/spectrum_index.h"
       AND NOT rel STREQUAL "control/spectrum_selection.h")
      list(APPEND faults "${rel}: makes the key of the current spectrum: ${line}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "The current spectrum is set below the run drivers:\n${text}")
endif()
message(STATUS "Only the run drivers choose the current spectrum (${CMAKE_CURRENT_LIST_FILE})")
