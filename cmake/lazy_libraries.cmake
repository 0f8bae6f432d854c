# zarem_load_lazily(<target> ARCHIVES <library targets> LIBRARIES <shared libraries>)
#
# The target calls the functions of the given shared libraries that the
# archives use through entry points of its own (cmake/lazy_trampolines.cmake,
# src/main/lazy_libraries.*): a library is loaded on its first call, not
# before main(). The target must then not record the libraries as needed;
# it is linked --as-needed, and zarem_check_lazy_libraries() adds a test of
# it. On a platform the entry points are not written for, the target links
# the libraries as usual.
function(zarem_load_lazily target)
  cmake_parse_arguments(ARG "" "" "ARCHIVES;LIBRARIES" ${ARGN})
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/generated/lazy_${target})
  set(asm ${dir}/entry_points.S)
  set(table ${dir}/entry_table.cpp)
  set(archives "")
  foreach(a IN LISTS ARG_ARCHIVES)
    list(APPEND archives $<TARGET_FILE:${a}>)
  endforeach()
  # Lists go through the command line joined by commas.
  string(JOIN "," archives_arg ${archives})
  string(JOIN "," libraries_arg ${ARG_LIBRARIES})
  add_custom_command(OUTPUT ${asm} ${table}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP}
            -DARCHIVES=${archives_arg} -DLIBRARIES=${libraries_arg}
            -DOUT_ASM=${asm} -DOUT_TABLE=${table}
            -P ${CMAKE_SOURCE_DIR}/cmake/lazy_trampolines.cmake
    DEPENDS ${ARG_ARCHIVES} ${CMAKE_SOURCE_DIR}/cmake/lazy_trampolines.cmake
    COMMENT "Entry points of the libraries ${target} loads on first use"
    VERBATIM)
  target_sources(${target} PRIVATE ${asm} ${table} ${CMAKE_SOURCE_DIR}/src/main/lazy_libraries.cpp)
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
  target_link_options(${target} PRIVATE -Wl,--as-needed)
  set_property(TARGET ${target} PROPERTY ZAREM_LAZY_LIBRARIES ${ARG_LIBRARIES})
endfunction()

# A test that fails when <target> records one of its lazily loaded libraries
# as needed: a call the entry points do not cover (a variable, or a library
# linked in again by another route) would load it before main() again.
function(zarem_check_lazy_libraries target)
  get_target_property(libs ${target} ZAREM_LAZY_LIBRARIES)
  if(NOT libs)
    return()
  endif()
  string(JOIN "," libraries_arg ${libs})
  add_test(NAME lazy_libraries.${target}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:${target}>
            -DLIBRARIES=${libraries_arg} -P ${CMAKE_SOURCE_DIR}/cmake/check_lazy_libraries.cmake)
endfunction()
