# ConsumerPackage: installs the built tree into a scratch prefix inside the build directory, builds the
# consumer project against it with the same compiler and flags, runs it, and checks tbmholder.pc.
# Run as: cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DCXX_COMPILER=... -DCXX_FLAGS=...
#         -DPUBLIC_DIR=<source>/include/tbmholder -DEXE_LINKER_FLAGS=... -DBUILD_TYPE=... -DGENERATOR=... -DMAKE_PROGRAM=... -DLIBDIR=... -DVERSION=...
#         -P run_consumer.cmake
cmake_minimum_required(VERSION 3.25)

foreach(variable IN ITEMS BUILD_DIR WORK_DIR CONSUMER_DIR PUBLIC_DIR CXX_COMPILER GENERATOR LIBDIR VERSION)
  if("${${variable}}" STREQUAL "")
    message(FATAL_ERROR "run_consumer.cmake needs -D${variable}=...")
  endif()
endforeach()

set(prefix ${WORK_DIR}/prefix)
set(consumer_build ${WORK_DIR}/build)
set(scratch ${WORK_DIR}/scratch)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${prefix} ${scratch}/tmp ${scratch}/device)

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
  message(STATUS "${what}: ok")
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

# 1. The install, exactly as a user runs it.
run_step("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The public folder is installed as it is, and beside it only the platform declarations and the kit.
file(GLOB public_headers RELATIVE ${PUBLIC_DIR} ${PUBLIC_DIR}/*)
file(GLOB installed RELATIVE ${prefix}/include/tbmholder ${prefix}/include/tbmholder/*)
list(APPEND public_headers platform hostplatform)
list(SORT public_headers)
list(SORT installed)
if(NOT installed STREQUAL public_headers)
  message(FATAL_ERROR "<prefix>/include/tbmholder holds '${installed}', not include/tbmholder/ with platform and "
                      "hostplatform: '${public_headers}'")
endif()
message(STATUS "installed headers: include/tbmholder/ as it is, platform/, hostplatform/control/")

# 2. The client project, which sees the package only through CMAKE_PREFIX_PATH.
set(configure_args -S ${CONSUMER_DIR} -B ${consumer_build} -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
                   -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
                   "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}" -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
                   -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
if(MAKE_PROGRAM)
  list(APPEND configure_args -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
run_step("configure the consumer" ${CMAKE_COMMAND} ${configure_args})
file(STRINGS ${consumer_build}/CMakeCache.txt package_dir REGEX "^tbmholder_DIR:")
string(REGEX REPLACE "^[^=]*=" "" package_dir "${package_dir}")
if(NOT package_dir STREQUAL "${prefix}/${LIBDIR}/cmake/tbmholder")
  message(FATAL_ERROR "find_package(tbmholder) found '${package_dir}', not the package under ${prefix}")
endif()
run_step("build the consumer" ${CMAKE_COMMAND} --build ${consumer_build})

# 3. The consumer's capture; its scratch files stay in the work directory. The installed scoring
# library is linked into the device root where the library opens it, as docs/test-kit.md says.
set(scoring_library ${prefix}/${LIBDIR}/libframeSelectGyroOIS.so)
if(NOT EXISTS ${scoring_library})
  message(FATAL_ERROR "cmake --install did not install the scoring library ${scoring_library}")
endif()
file(MAKE_DIRECTORY ${scratch}/device/odm/lib64)
file(CREATE_LINK ${scoring_library} ${scratch}/device/odm/lib64/libframeSelectGyroOIS.so SYMBOLIC)
run_step("run the consumer" ${CMAKE_COMMAND} -E env TMPDIR=${scratch}/tmp ${consumer_build}/consumer_check
         ${scratch}/device --scoring-installed)
message(STATUS "${step_output}")

# 4. pkg-config: the version, the flags, and a program built with nothing else.
find_program(PKG_CONFIG NAMES pkg-config pkgconf)
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found: install the Debian package pkg-config (scripts/packages.txt)")
endif()
set(pc_env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig)
run_step("pkg-config --modversion" ${pc_env} ${PKG_CONFIG} --modversion tbmholder)
string(STRIP "${step_output}" pc_version)
if(NOT pc_version STREQUAL VERSION)
  message(FATAL_ERROR "tbmholder.pc says version '${pc_version}', the project is ${VERSION}")
endif()
run_step("pkg-config --variable=scoringlibrary" ${pc_env} ${PKG_CONFIG} --variable=scoringlibrary tbmholder)
string(STRIP "${step_output}" pc_scoring)
file(REAL_PATH ${pc_scoring} pc_scoring)
file(REAL_PATH ${scoring_library} real_scoring)
if(NOT pc_scoring STREQUAL real_scoring)
  message(FATAL_ERROR "tbmholder.pc names the scoring library '${pc_scoring}', not ${real_scoring}")
endif()
run_step("pkg-config --cflags --libs" ${pc_env} ${PKG_CONFIG} --cflags --libs tbmholder)
string(STRIP "${step_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
set(pc_include_dirs)
foreach(flag IN LISTS pc_flags)
  if(flag MATCHES "^-I(.*)")
    file(REAL_PATH ${CMAKE_MATCH_1} dir)
    list(APPEND pc_include_dirs ${dir})
  endif()
endforeach()
file(REAL_PATH ${prefix} real_prefix)
foreach(expected IN ITEMS include include/tbmholder/platform)
  if(NOT "${real_prefix}/${expected}" IN_LIST pc_include_dirs)
    message(FATAL_ERROR "pkg-config flags '${pc_flags}' miss -I${prefix}/${expected}")
  endif()
endforeach()
if(NOT "-ltbmholder" IN_LIST pc_flags)
  message(FATAL_ERROR "pkg-config flags '${pc_flags}' do not link -ltbmholder")
endif()
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS} ${EXE_LINKER_FLAGS}")
run_step("build with pkg-config flags" ${CXX_COMPILER} -std=c++17 ${cxx_flags} ${CONSUMER_DIR}/pkgconfig_probe.cpp
         ${pc_flags} -Wl,-rpath,${prefix}/${LIBDIR} -o ${consumer_build}/pkgconfig_probe)
run_step("run the pkg-config build" ${consumer_build}/pkgconfig_probe)

# Passed: nothing of the run is kept.
file(REMOVE_RECURSE ${WORK_DIR})
