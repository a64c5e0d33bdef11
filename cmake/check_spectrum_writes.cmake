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
#    drivers' selection only;
#  - PendingSpectrumSelection, the hand-over through the state of the routines below the run
#    drivers whose callees do not yet take the spectrum as an argument, is used exactly as
#    often as the table below says, file by file: a new use fails, and so does a table that
#    still counts a use that is gone (lower it). A file leaves the table once its callees
#    take the spectrum; no file joins it.
cmake_minimum_required(VERSION 3.20)

# file;largest number of lines naming PendingSpectrumSelection
set(pending_allowed
  "bayes/error_results.cpp;1"
  "bayes/group_snapshots.cpp;2"
  "bayes/perturb_comp.cpp;4"
  "bayes/perturb_spectra.cpp;1"
  "bayes/proposals.cpp;4"
  "bayes/sweep.cpp;5"
  "fit/experiment_limits.cpp;2"
  "fit/snapshots.cpp;2"
  "fit/transit_calib.cpp;2"
  "input/keyword_prescan.cpp;4"
  "output/idf/idf_control.cpp;2"
  "output/idf/idf_document.cpp;5"
  "output/write.cpp;6"
  "pixe/pixe_link.cpp;1"
)

# allowed_<file>: the table's count for each file it names.
set(table_files)
list(LENGTH pending_allowed n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET pending_allowed ${i} file)
  list(GET pending_allowed ${j} allowed_${file})
  list(APPEND table_files ${file})
endforeach()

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
  set(pending 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*//")
      continue()  # a comment sets nothing
    endif()
    if(line MATCHES "PendingSpectrumSelection")
      math(EXPR pending "${pending} + 1")
    endif()
    if(NOT rel MATCHES "^control/" AND NOT rel STREQUAL "datamodel/spectrum_index.h" AND line MATCHES "(SpectrumSelection::|select_spectrum|SelectedSpectrum|control/spectrum_selection\\.h)")
      if(NOT line MATCHES "PendingSpectrumSelection::")
        list(APPEND faults "${rel}: names the run drivers' choice of spectrum: ${line}")
      endif()
    endif()
    if(line MATCHES "SpectrumIndex::Key" AND NOT rel STREQUAL "datamodel/spectrum_index.h"
       AND NOT rel STREQUAL "control/spectrum_selection.h")
      list(APPEND faults "${rel}: makes the key of the current spectrum: ${line}")
    endif()
  endforeach()
  if(rel STREQUAL "datamodel/spectrum_index.h" OR pending EQUAL 0)
    continue()
  endif()
  set(allowed 0)
  if(DEFINED allowed_${rel})
    set(allowed ${allowed_${rel}})
  endif()
  if(pending GREATER allowed)
    list(APPEND faults "${rel}: sets the current spectrum below the run drivers on ${pending} lines (allowed: ${allowed}): hand the spectrum to the routine as an argument")
  endif()
  list(APPEND counted "${rel}")
  set(pending_${rel} ${pending})
endforeach()

# The table counts no use that is gone.
foreach(file IN LISTS table_files)
  set(count ${allowed_${file}})
  set(found 0)
  if(DEFINED pending_${file})
    set(found ${pending_${file}})
  endif()
  if(found LESS count)
    list(APPEND faults "${file}: the table allows ${count} hand-overs of the spectrum, the file has ${found}: lower the table")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "The current spectrum is set below the run drivers:\n${text}")
endif()
message(STATUS "Only the run drivers choose the current spectrum (${CMAKE_CURRENT_LIST_FILE})")
