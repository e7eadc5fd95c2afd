# Runs zslsim on a scenario it must refuse: exit status 2, one line on stderr that matches the regex
# stored in EXPECTED_FILE, and nothing on stdout (nothing ran).
# Usage: cmake -DZSLSIM=<zslsim> -DSCENARIO=<file> -DEXPECTED_FILE=<regex file> -P expect_error.cmake
foreach(required ZSLSIM SCENARIO EXPECTED_FILE)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "expect_error.cmake needs -D${required}=...")
  endif()
endforeach()

file(STRINGS ${EXPECTED_FILE} expectedLines)
list(LENGTH expectedLines expectedCount)
if(NOT expectedCount EQUAL 1)
  message(FATAL_ERROR "${EXPECTED_FILE} must hold exactly one line of regex")
endif()
list(GET expectedLines 0 expectedRegex)

execute_process(COMMAND ${ZSLSIM} ${SCENARIO} --quiet
                RESULT_VARIABLE exitStatus OUTPUT_VARIABLE stdoutText ERROR_VARIABLE stderrText)

if(NOT exitStatus STREQUAL "2")
  message(FATAL_ERROR "exit status ${exitStatus}, expected 2 (scenario error)\nstderr: ${stderrText}")
endif()
string(REGEX REPLACE "\n$" "" errorLine "${stderrText}")
if(errorLine MATCHES "\n")
  message(FATAL_ERROR "stderr holds more than one line:\n${stderrText}")
endif()
if(NOT errorLine MATCHES "${expectedRegex}")
  message(FATAL_ERROR "error line does not match\n  line:  ${errorLine}\n  regex: ${expectedRegex}")
endif()
if(NOT stdoutText STREQUAL "")
  message(FATAL_ERROR "a refused scenario must run nothing, but stdout holds:\n${stdoutText}")
endif()
message(STATUS "refused as expected: ${errorLine}")
