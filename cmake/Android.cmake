# Android's own liblog and libutils as Debian ships them (android-liblog-dev, android-libutils-dev).
include(GNUInstallDirs)
set(_android_libdir "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android")
find_path(ANDROID_INCLUDE_DIR NAMES android/log.h utils/RefBase.h PATHS /usr/include/android NO_DEFAULT_PATH)
find_library(ANDROID_LOG_LIBRARY NAMES log PATHS ${_android_libdir} NO_DEFAULT_PATH)
find_library(ANDROID_UTILS_LIBRARY NAMES utils PATHS ${_android_libdir} NO_DEFAULT_PATH)
if(NOT ANDROID_INCLUDE_DIR OR NOT ANDROID_LOG_LIBRARY OR NOT ANDROID_UTILS_LIBRARY)
  message(FATAL_ERROR "Android liblog/libutils not found: install android-liblog-dev android-libutils-dev "
                      "(scripts/test installs them when run as root)")
endif()

add_library(android::log SHARED IMPORTED)
set_target_properties(android::log PROPERTIES IMPORTED_LOCATION ${ANDROID_LOG_LIBRARY}
                      INTERFACE_INCLUDE_DIRECTORIES ${ANDROID_INCLUDE_DIR})
add_library(android::utils SHARED IMPORTED)
set_target_properties(android::utils PROPERTIES IMPORTED_LOCATION ${ANDROID_UTILS_LIBRARY}
                      INTERFACE_INCLUDE_DIRECTORIES ${ANDROID_INCLUDE_DIR})

# The Android libraries live outside the loader's default path.
set(CMAKE_BUILD_RPATH "${_android_libdir}")
set(CMAKE_INSTALL_RPATH "${_android_libdir}")
