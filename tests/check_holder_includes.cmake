# Fails when a file of holder/ includes a host-only header.
file(GLOB_RECURSE files ${HOLDER_DIR}/*.h ${HOLDER_DIR}/*.cpp)
foreach(f ${files})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](hostplatform|control)/")
  if(lines)
    message(FATAL_ERROR "${f} includes a host-only header: ${lines}")
  endif()
endforeach()
