# Fails when a file under src/ includes a header from a layer it must never
# depend on. Run as: cmake -DSRC_DIR=<src> -P check_layers.cmake
#
# Layers, bottom up: models, utils, db, db/b2b_ops, export and cloud, ui, main.
cmake_minimum_required(VERSION 3.25)
if(NOT SRC_DIR)
  message(FATAL_ERROR "SRC_DIR is not set")
endif()

# The layer of a path relative to src/ (db/b2b_ops is tested before db).
function(layer_of rel out)
  if(rel MATCHES "^db/b2b_ops/")
    set(${out} b2b_ops PARENT_SCOPE)
  elseif(rel MATCHES "^(models|utils|db|export|cloud|ui|main)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# What each layer must never include.
set(forbidden_models utils db b2b_ops export cloud ui main)
set(forbidden_utils db b2b_ops export cloud ui main)
set(forbidden_db b2b_ops export cloud ui main)
set(forbidden_b2b_ops export cloud ui main)
set(forbidden_export cloud ui main)
set(forbidden_cloud ui main)
set(forbidden_ui main)
set(forbidden_main "")

# Includes that cross the table on purpose: the records in models format and
# fold their texts with the two leaf text helpers of utils; those include
# nothing of the project, so no cycle can form through them.
set(allowed_pairs
  "models|utils/text.h"
  "models|utils/utf8_check.h")

file(GLOB_RECURSE files RELATIVE "${SRC_DIR}" "${SRC_DIR}/*.h" "${SRC_DIR}/*.cpp")
set(violations "")
foreach(rel IN LISTS files)
  layer_of("${rel}" from)
  if(from STREQUAL "")
    continue()
  endif()
  file(STRINGS "${SRC_DIR}/${rel}" lines)
  set(lineno 0)
  foreach(line IN LISTS lines)
    math(EXPR lineno "${lineno} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(target "${CMAKE_MATCH_1}")
    layer_of("${target}" to)
    if(to STREQUAL "" OR NOT to IN_LIST forbidden_${from})
      continue()
    endif()
    set(excused FALSE)
    foreach(pair IN LISTS allowed_pairs)
      string(REPLACE "|" ";" parts "${pair}")
      list(GET parts 0 who)
      list(GET parts 1 what)
      if(target STREQUAL what AND (from STREQUAL who OR rel MATCHES "^${who}"))
        set(excused TRUE)
      endif()
    endforeach()
    if(NOT excused)
      string(APPEND violations "src/${rel}:${lineno}: ${from} must not include ${target} (${to})\n")
    endif()
  endforeach()
endforeach()

# The UI runs no SQL of its own: every read and write is a core function, so
# no statement is prepared or executed under ui/ (a connection's or statement's
# prepare/execute call), and no SQL text lives there.
foreach(rel IN LISTS files)
  if(NOT rel MATCHES "^ui/")
    continue()
  endif()
  file(STRINGS "${SRC_DIR}/${rel}" lines)
  set(lineno 0)
  foreach(line IN LISTS lines)
    math(EXPR lineno "${lineno} + 1")
    if(line MATCHES "(->|\\.)(prepare|execute)\\(" OR line MATCHES "\"(SELECT|INSERT INTO|UPDATE [a-z_]+ SET|DELETE FROM) ")
      string(APPEND violations "src/${rel}:${lineno}: the UI must not run SQL (move it to the core)\n")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Layer violations:\n${violations}")
endif()
message(STATUS "Layers respected in ${SRC_DIR}")
