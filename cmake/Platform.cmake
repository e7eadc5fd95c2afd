# The implementation of platform/ that libtbmholder links, chosen when the build is configured:
#   -DTBMHOLDER_PLATFORM=host  hostplatform/, the Linux platform with its test kit (the default)
#   -DTBMHOLDER_PLATFORM=null  ports/null/, stubs that report failure: proves the library builds and
#                              links against a platform other than the host one
# A port named NAME lives in ports/NAME/ and defines the shared library target tbmNAMEplatform, which
# carries platform/ as its public include directory. Sets TBMHOLDER_PLATFORM_TARGET. The tests, the
# simulator, the benchmarks and the fuzz targets drive the library through the host platform's test
# kit; with another port they are not built, and ports/NAME/tests/ (when present) is.
set(TBMHOLDER_PLATFORM host CACHE STRING "platform/ implementation libtbmholder links: host or a port under ports/")
set_property(CACHE TBMHOLDER_PLATFORM PROPERTY STRINGS host null)

if(TBMHOLDER_PLATFORM STREQUAL "host")
  add_subdirectory(hostplatform)
  set(TBMHOLDER_PLATFORM_TARGET tbmhostplatform)
elseif(EXISTS ${PROJECT_SOURCE_DIR}/ports/${TBMHOLDER_PLATFORM}/CMakeLists.txt)
  add_subdirectory(ports/${TBMHOLDER_PLATFORM})
  set(TBMHOLDER_PLATFORM_TARGET tbm${TBMHOLDER_PLATFORM}platform)
  foreach(part IN ITEMS TESTS TOOLS BENCHMARKS FUZZ)
    if(TBMHOLDER_${part})
      message(STATUS "TBMHOLDER_PLATFORM=${TBMHOLDER_PLATFORM}: TBMHOLDER_${part} needs the host platform, not built")
    endif()
  endforeach()
  set(TBMHOLDER_PORT_TESTS ${TBMHOLDER_TESTS})
  set(TBMHOLDER_TESTS OFF)
  set(TBMHOLDER_TOOLS OFF)
  set(TBMHOLDER_BENCHMARKS OFF)
  set(TBMHOLDER_FUZZ OFF)
else()
  message(FATAL_ERROR "TBMHOLDER_PLATFORM=${TBMHOLDER_PLATFORM}: no ports/${TBMHOLDER_PLATFORM}/CMakeLists.txt (host or null)")
endif()
if(NOT TARGET ${TBMHOLDER_PLATFORM_TARGET})
  message(FATAL_ERROR "the platform ${TBMHOLDER_PLATFORM} defines no target ${TBMHOLDER_PLATFORM_TARGET}")
endif()

# The test kit as the library's clients in this tree see it (zslsim, the benchmarks' roads): the control
# headers under a root of their own, so that "hostplatform/control/..." resolves and nothing else of the
# source tree does. With the library's tbmholder target they see include/, platform/ and the kit only.
if(TARGET tbmhostplatform)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/clientkit/hostplatform)
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/hostplatform/control ${PROJECT_BINARY_DIR}/clientkit/hostplatform/control
       SYMBOLIC)
  add_library(tbmclientkit INTERFACE)
  target_include_directories(tbmclientkit INTERFACE ${PROJECT_BINARY_DIR}/clientkit)
  target_link_libraries(tbmclientkit INTERFACE tbmhostplatform)
endif()
