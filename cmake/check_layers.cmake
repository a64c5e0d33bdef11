# Fails when a source file includes a header of a higher layer or of a sibling folder.
#
#   cmake -DSOURCE_DIR=<src> "-DLAYERS=<layer>;<layer>;..." -P check_layers.cmake
#   cmake -DSELF_TEST=ON -P check_layers.cmake
#
# LAYERS lists the layers from the bottom up (VLK_LAYERS of the top CMakeLists.txt, the one
# place where they are written); a layer is one folder of src/ or several joined by commas.
# A file may include headers of its own folder and of the layers below it. Folders of one
# layer are siblings: neither includes the other (were one to need the other, it belongs a
# layer higher). Files directly in src/ (the main programs) belong to the top layer and may
# include any folder. A folder of src/ that is in no layer is an error too.
#
# SELF_TEST checks the rule on a table of cases instead of the sources.
cmake_minimum_required(VERSION 3.20)

# Sets rank_of_<folder> for every folder of the layers, layers_known (the folders) and
# layers_top (the rank of the top layer) in the caller's scope.
macro(index_layers layers)
  set(layers_known)
  set(_rank 0)
  foreach(_layer IN ITEMS ${layers})
    string(REPLACE "," ";" _folders "${_layer}")
    foreach(_folder IN LISTS _folders)
      set(rank_of_${_folder} ${_rank})
      list(APPEND layers_known ${_folder})
    endforeach()
    math(EXPR _rank "${_rank} + 1")
  endforeach()
  math(EXPR layers_top "${_rank} - 1")
endmacro()

# What is wrong with file `file` (a path below src/) including "header", given the layers
# indexed last; an empty text when nothing is. A file of a folder in no layer is not judged
# here (the folder itself is reported).
function(include_breach file header out)
  set(verdict "")
  string(FIND "${file}" "/" slash)
  if(slash EQUAL -1)
    set(folder "")
    set(own ${layers_top})
  else()
    string(SUBSTRING "${file}" 0 ${slash} folder)
    set(own ${rank_of_${folder}})
  endif()
  string(FIND "${header}" "/" hslash)
  if(NOT DEFINED own)
  elseif(hslash EQUAL -1)
    set(verdict "\"${header}\" names no layer folder")
  else()
    string(SUBSTRING "${header}" 0 ${hslash} hfolder)
    if(NOT DEFINED rank_of_${hfolder})
      set(verdict "\"${header}\" is in no layer")
    elseif(rank_of_${hfolder} GREATER own)
      set(verdict "includes \"${header}\" of a higher layer")
    elseif(rank_of_${hfolder} EQUAL own AND NOT folder STREQUAL "" AND NOT hfolder STREQUAL folder)
      set(verdict "includes \"${header}\" of its sibling folder ${hfolder}")
    endif()
  endif()
  set(${out} "${verdict}" PARENT_SCOPE)
endfunction()

if(SELF_TEST)
  index_layers("low;left,right;top,side")
  # file | header | the start of the verdict ("ok": none)
  set(cases
    "left/a.cpp|low/b.h|ok"
    "left/a.cpp|left/b.h|ok"
    "left/sub/a.cpp|left/b.h|ok"
    "left/a.cpp|right/b.h|includes \"right/b.h\" of its sibling folder right"
    "right/sub/a.h|left/sub/b.h|includes \"left/sub/b.h\" of its sibling"
    "low/a.cpp|left/b.h|includes \"left/b.h\" of a higher layer"
    "left/a.cpp|top/b.h|includes \"top/b.h\" of a higher layer"
    "top/a.cpp|right/b.h|ok"
    "top/a.cpp|side/b.h|includes \"side/b.h\" of its sibling"
    "main.cpp|top/b.h|ok"
    "main.cpp|side/b.h|ok"
    "main.cpp|low/b.h|ok"
    "left/a.cpp|b.h|\"b.h\" names no layer folder"
    "left/a.cpp|gone/b.h|\"gone/b.h\" is in no layer"
    "gone/a.cpp|top/b.h|ok")
  set(failed)
  foreach(c IN LISTS cases)
    string(REPLACE "|" ";" parts "${c}")
    list(GET parts 0 file)
    list(GET parts 1 header)
    list(GET parts 2 expected)
    include_breach("${file}" "${header}" verdict)
    if(expected STREQUAL "ok")
      set(good FALSE)
      if(verdict STREQUAL "")
        set(good TRUE)
      endif()
    else()
      string(FIND "${verdict}" "${expected}" at)
      set(good FALSE)
      if(at EQUAL 0)
        set(good TRUE)
      endif()
    endif()
    if(NOT good)
      list(APPEND failed "${file} including ${header}: expected '${expected}', got '${verdict}'")
    endif()
  endforeach()
  if(failed)
    list(JOIN failed "\n  " text)
    message(FATAL_ERROR "The layer rule went wrong:\n  ${text}")
  endif()
  message(STATUS "The layer rule holds on its table of cases")
  return()
endif()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
index_layers("${LAYERS}")

set(problems)
file(GLOB folders_present LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(folder IN LISTS folders_present)
  if(IS_DIRECTORY ${SOURCE_DIR}/${folder} AND NOT folder IN_LIST layers_known)
    list(APPEND problems "src/${folder}/ belongs to no layer (add it to VLK_LAYERS)")
  endif()
endforeach()

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
list(SORT files)
foreach(f IN LISTS files)
  file(STRINGS ${SOURCE_DIR}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    include_breach("${f}" "${header}" verdict)
    if(NOT verdict STREQUAL "")
      list(APPEND problems "src/${f}: ${verdict}")
    endif()
  endforeach()
endforeach()

if(problems)
  list(LENGTH problems n)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${n} breach(es) of the layers:\n  ${text}")
endif()
message(STATUS "Every include goes down the layers, none to a sibling folder")
