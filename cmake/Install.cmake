# What `cmake --install` puts under the prefix: libtbmholder.so with its client headers, the host
# platform library with the test kit's control headers, the reference scoring library, the CMake
# package and the pkg-config file. The holder and platform libraries and the control headers are
# installed by holder/ and hostplatform/; this file adds the scoring library (framesel/ builds on its
# own too, so it installs nothing itself), the client headers and the package files.
#
#   <prefix>/<libdir>/libtbmholder.so.<version>, libtbmhostplatform.so.<version> (+ SONAME links)
#   <prefix>/<libdir>/libframeSelectGyroOIS.so  the reference scoring library (tbmholder::frameselect),
#                                               opened at run time from <device root>/odm/lib64/
#   <prefix>/include/tbmholder/holder/...      the exported functions, records and classes
#   <prefix>/include/tbmholder/platform/...    the platform declarations they include
#   <prefix>/include/tbmholder/hostplatform/control/*.h   the test kit
#   <prefix>/<libdir>/cmake/tbmholder/         tbmholderConfig*.cmake, targets, Android module
#   <prefix>/<libdir>/pkgconfig/tbmholder.pc
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TBMHOLDER_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tbmholder)
set(TBMHOLDER_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/tbmholder)

# The client headers and every holder/ and platform/ header they include (closure taken with g++ -M; the
# consumer test compiles each of them against the installed tree alone, so a missing one fails it).
set(TBMHOLDER_CLIENT_HEADERS
    tbmholderintf.h
    tbmholderrecords.h
    chitbmholder.h
    holderrecords.h
    common/export.h
    debugmeta/zslselectdebug.h
    frame/tbmholderframeintf.h
    scoring/jitterdata.h
    select/afstatusintf.h
    select/framerecords.h
    select/selectintf.h
    select/zeroedslots.h
    select/zslselectrecords.h
    select/zslselectrequest.h)
set(TBMHOLDER_PLATFORM_HEADERS
    algo/zslframeselect.h
    chi/chibuffermanager.h
    chi/chifeature2.h
    chi/chifeature2request.h
    chi/chimetadata.h
    chi/chimutex.h
    chi/chistream.h
    chi/chitargetbuffermanager.h
    chi/chitypes.h
    ncs/chincs.h
    os/zeroedpages.h
    # What the holder reports to a tracer; the test kit's trace control header names its enums.
    trace/holdertrace.h
    # The value layouts of the tags a kit user writes into frame metadata, as the tests do.
    chi/chitaglayouts.h
    vev/capturetags.h)
# The post-processing frame interface, whole.
file(GLOB TBMHOLDER_FRAMEWORK_HEADERS RELATIVE ${PROJECT_SOURCE_DIR}/platform CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/platform/framework/*.h)
list(APPEND TBMHOLDER_PLATFORM_HEADERS ${TBMHOLDER_FRAMEWORK_HEADERS})

# The reference scoring library: no SONAME, opened by path like the device's; a test links or copies it
# into its device root.
if(TARGET frameselect)
  install(TARGETS frameselect EXPORT tbmholderTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT tbmholder)
endif()

foreach(header IN LISTS TBMHOLDER_CLIENT_HEADERS)
  get_filename_component(subdir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/holder/${header} DESTINATION ${TBMHOLDER_INSTALL_INCLUDEDIR}/holder/${subdir}
          COMPONENT tbmholder)
endforeach()
foreach(header IN LISTS TBMHOLDER_PLATFORM_HEADERS)
  get_filename_component(subdir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/platform/${header}
          DESTINATION ${TBMHOLDER_INSTALL_INCLUDEDIR}/platform/${subdir} COMPONENT tbmholder)
endforeach()

# The CMake package: tbmholder::tbmholder, tbmholder::tbmhostplatform, and tbmholder::hostkit.
install(EXPORT tbmholderTargets NAMESPACE tbmholder:: DESTINATION ${TBMHOLDER_INSTALL_CMAKEDIR} COMPONENT tbmholder)
install(EXPORT tbmholderHostkitTargets NAMESPACE tbmholder:: DESTINATION ${TBMHOLDER_INSTALL_CMAKEDIR}
        COMPONENT hostkit)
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
configure_file(${PROJECT_SOURCE_DIR}/cmake/tbmholder.pc.in ${PROJECT_BINARY_DIR}/package/tbmholder.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/tbmholder.pc DESTINATION ${TBMHOLDER_PC_DIR} COMPONENT tbmholder)
