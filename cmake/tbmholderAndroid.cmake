# Finds Android's liblog and libutils as Debian ships them (android-liblog-dev, android-libutils-dev) for
# a project that uses the installed tbmholder package: the imported targets android::log, android::utils.
# Sets tbmholderAndroid_FOUND.
set(_tbmholder_android_libdir "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android")
find_path(TBMHOLDER_ANDROID_INCLUDE_DIR NAMES android/log.h utils/RefBase.h PATHS /usr/include/android NO_DEFAULT_PATH)
find_library(TBMHOLDER_ANDROID_LOG_LIBRARY NAMES log PATHS ${_tbmholder_android_libdir}
             NO_DEFAULT_PATH)
find_library(TBMHOLDER_ANDROID_UTILS_LIBRARY NAMES utils PATHS ${_tbmholder_android_libdir}
             NO_DEFAULT_PATH)

if(TBMHOLDER_ANDROID_INCLUDE_DIR AND TBMHOLDER_ANDROID_LOG_LIBRARY AND TBMHOLDER_ANDROID_UTILS_LIBRARY)
  set(tbmholderAndroid_FOUND TRUE)
  if(NOT TARGET android::log)
    add_library(android::log SHARED IMPORTED)
    set_target_properties(android::log PROPERTIES IMPORTED_LOCATION ${TBMHOLDER_ANDROID_LOG_LIBRARY}
                          INTERFACE_INCLUDE_DIRECTORIES ${TBMHOLDER_ANDROID_INCLUDE_DIR})
  endif()
  if(NOT TARGET android::utils)
    add_library(android::utils SHARED IMPORTED)
    set_target_properties(android::utils PROPERTIES IMPORTED_LOCATION ${TBMHOLDER_ANDROID_UTILS_LIBRARY}
                          INTERFACE_INCLUDE_DIRECTORIES ${TBMHOLDER_ANDROID_INCLUDE_DIR})
  endif()
else()
  set(tbmholderAndroid_FOUND FALSE)
  set(tbmholderAndroid_NOT_FOUND_MESSAGE
      "Android liblog/libutils not found: install android-liblog-dev android-libutils-dev")
endif()
unset(_tbmholder_android_libdir)
