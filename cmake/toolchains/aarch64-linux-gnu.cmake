# Cross build for AArch64 Linux with Debian's g++-aarch64-linux-gnu; binaries run under qemu-aarch64-static.
#
# Target libraries come from three places:
#  - the cross toolchain's sysroot /usr/aarch64-linux-gnu: the C and C++ runtime the linker uses;
#  - Debian's arm64 multiarch packages in /usr/lib/aarch64-linux-gnu: GoogleTest, Google Benchmark,
#    Android's liblog and libutils, and libc6:arm64 (pinned to the host's version), whose loader
#    /lib/ld-linux-aarch64.so.1 every binary names;
#  - TBMHOLDER_AARCH64_ROOT, a tree of the arm64 files that cannot be installed beside the host's
#    because both architectures put them at the same path: /usr/lib/p7zip/7z.so, which Android's
#    libbacktrace (under libutils) needs. scripts/test-aarch64 fills it from p7zip-full:arm64.
# The root path "/" lets the absolute /usr/... paths of cmake/Android.cmake and the packages' CMake
# configs resolve in place.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
# Build tools (nm, rsvg-convert, cmake itself) are the host's; everything linked is the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

get_filename_component(_tbmholder_source_dir "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(TBMHOLDER_AARCH64_ROOT "${_tbmholder_source_dir}/build/aarch64-root"
    CACHE PATH "Tree of arm64 files that cannot be installed beside the host's (usr/lib/p7zip/7z.so)")
if(NOT EXISTS "${TBMHOLDER_AARCH64_ROOT}/usr/lib/p7zip/7z.so")
  message(FATAL_ERROR "${TBMHOLDER_AARCH64_ROOT}/usr/lib/p7zip/7z.so is missing: scripts/test-aarch64 "
                      "extracts it from p7zip-full:arm64")
endif()

# The cross linker does not follow a library's RUNPATH to the libraries it needs; point it at 7z.so.
set(_tbmholder_rpath_link "-Wl,-rpath-link,${TBMHOLDER_AARCH64_ROOT}/usr/lib/p7zip")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_tbmholder_rpath_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_tbmholder_rpath_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_tbmholder_rpath_link}")

# ctest, gtest_discover_tests (PRE_TEST) and add_test with a target command run through the emulator.
# With -L the emulator looks up every absolute path under the root first and falls back to the host's
# file system: 7z.so comes from the root, the loader and all other libraries from the multiarch
# packages, so the process has one C library (the cross sysroot's differs in its Debian revision).
find_program(TBMHOLDER_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${TBMHOLDER_QEMU_AARCH64};-L;${TBMHOLDER_AARCH64_ROOT}")
