# AndroidBpMatchesCMake: Android.bp is formatted as bpfix formats it and lists no fix, and mini-soong
# (Debian's minimal Soong) builds libtbmholder and libframeSelectGyroOIS from it with the same
# exported dynamic symbols and SONAME as the CMake build's. Run as:
#   cmake -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch> -DCMAKE_HOLDER=<libtbmholder.so of CMake>
#         -DCMAKE_FRAMESEL=<libframeSelectGyroOIS.so of CMake> -DVERSION=<project version>
#         -DANDROID_INCLUDE_DIR=<Android headers> -P check_android_bp.cmake
cmake_minimum_required(VERSION 3.25)

foreach(variable IN ITEMS SOURCE_DIR WORK_DIR CMAKE_HOLDER CMAKE_FRAMESEL VERSION ANDROID_INCLUDE_DIR)
  if("${${variable}}" STREQUAL "")
    message(FATAL_ERROR "check_android_bp.cmake needs -D${variable}=...")
  endif()
endforeach()
foreach(tool IN ITEMS bpfix:soong mini-soong:mini-soong make:make nm:binutils readelf:binutils)
  string(REPLACE ":" ";" tool ${tool})
  list(GET tool 0 program)
  list(GET tool 1 package)
  string(MAKE_C_IDENTIFIER ${program} variable)
  find_program(${variable}_PROGRAM ${program})
  if(NOT ${variable}_PROGRAM)
    message(FATAL_ERROR "${program} not found: install the Debian package ${package} (scripts/packages.txt)")
  endif()
endforeach()

# 1. bpfix lists the files it would change, by a fix or by formatting: none.
execute_process(COMMAND ${bpfix_PROGRAM} -l ${SOURCE_DIR}/Android.bp RESULT_VARIABLE result OUTPUT_VARIABLE listed
                ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT listed STREQUAL "")
  message(FATAL_ERROR "bpfix -l Android.bp (${result}) lists '${listed}' ${errors}: run bpfix -w Android.bp")
endif()
message(STATUS "bpfix -l Android.bp: no file listed")

# 2. mini-soong reads the Android.bp of the directory it runs in: a scratch directory that links the
# sources in, so that its objects stay out of the tree.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(GLOB entries RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^(build|\\.)")
    file(CREATE_LINK ${SOURCE_DIR}/${entry} ${WORK_DIR}/${entry} SYMBOLIC)
  endif()
endforeach()
execute_process(COMMAND ${mini_soong_PROGRAM} Android.bp Makefile WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE result ERROR_VARIABLE skipped)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "mini-soong failed (${result}): ${skipped}")
endif()
string(STRIP "${skipped}" skipped)
message(STATUS "mini-soong skips (the host check cannot see them):\n${skipped}")
# Debian's Android headers are not on a compiler's default path; its build flags take them in.
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
if(cores GREATER 3)
  set(cores 3)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env "DEB_CPPFLAGS_APPEND=-isystem ${ANDROID_INCLUDE_DIR}"
                        ${make_PROGRAM} -j${cores} libtbmholder.so libframeSelectGyroOIS.so
                        libtbmholder_soversion=${VERSION}
                WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make of mini-soong's Makefile failed (${result}):\n${output}")
endif()

function(read_soname library out_var)
  execute_process(COMMAND ${readelf_PROGRAM} -d ${library} OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "readelf -d ${library} failed")
  endif()
  set(soname "(none)")
  if(dynamic MATCHES "Library soname: \\[([^]]*)\\]")
    set(soname ${CMAKE_MATCH_1})
  endif()
  set(${out_var} ${soname} PARENT_SCOPE)
endfunction()

function(read_symbols library out_var)
  execute_process(COMMAND ${nm_PROGRAM} -D --defined-only --format=posix ${library} OUTPUT_VARIABLE table
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm -D ${library} failed")
  endif()
  string(REGEX REPLACE " [^\n]*" "" table "${table}") # "<name> <type> <value> <size>" -> "<name>"
  string(REPLACE "\n" ";" symbols "${table}")
  list(FILTER symbols EXCLUDE REGEX "^$")
  list(SORT symbols)
  set(${out_var} ${symbols} PARENT_SCOPE)
endfunction()

# 3. The same interface. mini-soong names every shared library <module>.so.<major> (0 unless the
# Makefile is told a version), so a CMake library without a version in its SONAME must come out with
# ".0" appended; the CMake library's own SONAME is what Soong gives on a device.
set(failures 0)
foreach(pair IN ITEMS "libtbmholder|${CMAKE_HOLDER}" "libframeSelectGyroOIS|${CMAKE_FRAMESEL}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 module)
  list(GET pair 1 cmake_library)
  file(REAL_PATH ${WORK_DIR}/${module}.so soong_library)
  read_soname(${cmake_library} cmake_soname)
  read_soname(${soong_library} soong_soname)
  set(expected_soname ${cmake_soname})
  if(cmake_soname MATCHES "\\.so$")
    set(expected_soname ${cmake_soname}.0)
  endif()
  read_symbols(${cmake_library} cmake_symbols)
  read_symbols(${soong_library} soong_symbols)
  list(LENGTH cmake_symbols cmake_count)
  list(LENGTH soong_symbols soong_count)
  set(only_cmake ${cmake_symbols})
  set(only_soong ${soong_symbols})
  if(soong_symbols)
    list(REMOVE_ITEM only_cmake ${soong_symbols})
  endif()
  if(cmake_symbols)
    list(REMOVE_ITEM only_soong ${cmake_symbols})
  endif()
  message(STATUS "${module}: SONAME CMake ${cmake_soname}, mini-soong ${soong_soname}; "
                 "exported symbols CMake ${cmake_count}, mini-soong ${soong_count}")
  if(NOT soong_soname STREQUAL expected_soname)
    message(SEND_ERROR "${module}: mini-soong's SONAME ${soong_soname}, expected ${expected_soname}")
    math(EXPR failures "${failures} + 1")
  endif()
  if(cmake_count EQUAL 0 OR only_cmake OR only_soong)
    string(REPLACE ";" "\n  " only_cmake "${only_cmake}")
    string(REPLACE ";" "\n  " only_soong "${only_soong}")
    message(SEND_ERROR "${module}: exported symbols differ\n only CMake's:\n  ${only_cmake}\n only mini-soong's:\n  ${only_soong}")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "${module}: the ${cmake_count} exported symbols are the same")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "Android.bp and the CMake build disagree (${failures})")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
