# What `cmake --install` puts under the prefix: libtbmholder.so with its public headers, the platform
# library it links with the test kit's control headers (host platform), the reference scoring library,
# the CMake package and the pkg-config file. The holder and platform libraries and the control headers
# are installed by holder/ and the platform's directory; this file adds the scoring library (framesel/
# builds on its own too, so it installs nothing itself), the headers and the package files.
#
#   <prefix>/<libdir>/libtbmholder.so.<version>, libtbm<platform>platform.so.<version> (+ SONAME links)
#   <prefix>/<libdir>/libframeSelectGyroOIS.so  the reference scoring library (tbmholder::frameselect),
#                                               opened at run time from <device root>/odm/lib64/
#   <prefix>/include/tbmholder/*.h              include/tbmholder/ as it is: the client surface
#   <prefix>/include/tbmholder/platform/...    the platform declarations those headers include
#   <prefix>/include/tbmholder/hostplatform/control/*.h   the test kit (component hostkit), with the
#                                               platform declarations it includes beside the others
#   <prefix>/<libdir>/cmake/tbmholder/         tbmholderConfig*.cmake, targets, Android module
#   <prefix>/<libdir>/pkgconfig/tbmholder.pc
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TBMHOLDER_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tbmholder)
set(TBMHOLDER_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/tbmholder)

# The platform/ headers (relative to platform/) that `headers` include, directly or not, as the compiler
# finds them: the installed declarations are exactly what the installed headers need.
function(tbmholder_platform_closure out_var)
  set(closure)
  foreach(header IN LISTS ARGN)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -MM -I${PROJECT_SOURCE_DIR}/include
                            -I${PROJECT_SOURCE_DIR}/platform -I${PROJECT_SOURCE_DIR} -isystem ${ANDROID_INCLUDE_DIR}
                            -x c++ ${header}
                    RESULT_VARIABLE result OUTPUT_VARIABLE deps ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "cannot list the headers ${header} includes:\n${errors}")
    endif()
    string(REPLACE "\\\n" " " deps "${deps}")
    separate_arguments(deps UNIX_COMMAND "${deps}")
    foreach(dep IN LISTS deps)
      if(dep MATCHES "^${PROJECT_SOURCE_DIR}/platform/(.+\\.h)$")
        list(APPEND closure ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES closure)
  list(SORT closure)
  set(${out_var} ${closure} PARENT_SCOPE)
endfunction()

file(GLOB TBMHOLDER_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/tbmholder/*.h)
tbmholder_platform_closure(TBMHOLDER_PLATFORM_HEADERS ${TBMHOLDER_PUBLIC_HEADERS})
set(TBMHOLDER_KIT_PLATFORM_HEADERS)
if(TARGET tbmhostkit)
  # The test kit's control headers, and the tag layouts and trace names its guide has a user write.
  file(GLOB kit_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/hostplatform/control/*.h)
  tbmholder_platform_closure(TBMHOLDER_KIT_PLATFORM_HEADERS ${kit_headers}
                             ${PROJECT_SOURCE_DIR}/platform/chi/chitaglayouts.h
                             ${PROJECT_SOURCE_DIR}/platform/vev/capturetags.h)
  list(REMOVE_ITEM TBMHOLDER_KIT_PLATFORM_HEADERS ${TBMHOLDER_PLATFORM_HEADERS})
endif()

# The reference scoring library: no SONAME, opened by path like the device's; a test links or copies it
# into its device root.
if(TARGET frameselect)
  install(TARGETS frameselect EXPORT tbmholderTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT tbmholder)
endif()

install(FILES ${TBMHOLDER_PUBLIC_HEADERS} DESTINATION ${TBMHOLDER_INSTALL_INCLUDEDIR} COMPONENT tbmholder)
foreach(component IN ITEMS tbmholder hostkit)
  set(headers ${TBMHOLDER_PLATFORM_HEADERS})
  if(component STREQUAL hostkit)
    set(headers ${TBMHOLDER_KIT_PLATFORM_HEADERS})
  endif()
  foreach(header IN LISTS headers)
    get_filename_component(subdir ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/platform/${header}
            DESTINATION ${TBMHOLDER_INSTALL_INCLUDEDIR}/platform/${subdir} COMPONENT ${component})
  endforeach()
endforeach()

# The CMake package: tbmholder::tbmholder, tbmholder::tbm<platform>platform, and (host platform)
# tbmholder::hostkit.
install(EXPORT tbmholderTargets NAMESPACE tbmholder:: DESTINATION ${TBMHOLDER_INSTALL_CMAKEDIR} COMPONENT tbmholder)
if(TARGET tbmhostkit)
  install(EXPORT tbmholderHostkitTargets NAMESPACE tbmholder:: DESTINATION ${TBMHOLDER_INSTALL_CMAKEDIR}
          COMPONENT hostkit)
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tbmholderConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/package/tbmholderConfig.cmake
                              INSTALL_DESTINATION ${TBMHOLDER_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/tbmholderConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/tbmholderConfig.cmake
              ${PROJECT_BINARY_DIR}/package/tbmholderConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/tbmholderAndroid.cmake
        DESTINATION ${TBMHOLDER_INSTALL_CMAKEDIR} COMPONENT tbmholder)

# pkg-config: the prefix is found from the file's own place, so the tree can move (--prefix at install).
set(TBMHOLDER_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH TBMHOLDER_PC_TO_PREFIX /${TBMHOLDER_PC_DIR} /)
string(REGEX REPLACE "/$" "" TBMHOLDER_PC_TO_PREFIX "${TBMHOLDER_PC_TO_PREFIX}")
get_target_property(TBMHOLDER_PC_PLATFORM_LIBRARY ${TBMHOLDER_PLATFORM_TARGET} OUTPUT_NAME)
if(NOT TBMHOLDER_PC_PLATFORM_LIBRARY)
  set(TBMHOLDER_PC_PLATFORM_LIBRARY ${TBMHOLDER_PLATFORM_TARGET})
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/tbmholder.pc.in ${PROJECT_BINARY_DIR}/package/tbmholder.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/tbmholder.pc DESTINATION ${TBMHOLDER_PC_DIR} COMPONENT tbmholder)
