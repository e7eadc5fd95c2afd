# zslsim --print-scenario writes a scenario file that validates against the format's schema and that
# runs to the very report of the built-in run: the same text report and the same JSON report.
# Usage: cmake -DZSLSIM=<zslsim> -DWORK_DIR=<dir> -DPYTHON=<python3 or ""> -DCHECK_SCHEMA=<check_schema.py>
#              -DSCHEMA=<scenario.schema.json> -P check_printed_scenario.cmake
foreach(required ZSLSIM WORK_DIR CHECK_SCHEMA SCHEMA)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_printed_scenario.cmake needs -D${required}=...")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(printedFile ${WORK_DIR}/printed.json)

execute_process(COMMAND ${ZSLSIM} --print-scenario RESULT_VARIABLE exitStatus OUTPUT_FILE ${printedFile}
                ERROR_VARIABLE stderrText)
if(NOT exitStatus STREQUAL "0" OR NOT stderrText STREQUAL "")
  message(FATAL_ERROR "zslsim --print-scenario exited ${exitStatus}\n${stderrText}")
endif()
file(READ ${printedFile} printedFileText)
string(JSON printedName ERROR_VARIABLE jsonError GET "${printedFileText}" name)
if(jsonError OR NOT printedName STREQUAL "handheld-snapshot")
  message(FATAL_ERROR "the printed scenario is not the built-in one (name: ${printedName} ${jsonError})")
endif()

if(PYTHON)
  execute_process(COMMAND ${PYTHON} ${CHECK_SCHEMA} ${SCHEMA} --valid ${printedFile} RESULT_VARIABLE exitStatus
                  OUTPUT_VARIABLE schemaText ERROR_VARIABLE schemaText)
  if(exitStatus STREQUAL "77")
    message(STATUS "schema check skipped: ${schemaText}")
  elseif(NOT exitStatus STREQUAL "0")
    message(FATAL_ERROR "the printed scenario does not validate:\n${schemaText}")
  endif()
else()
  message(STATUS "schema check skipped: no python3")
endif()

# The same run twice: built in, and from the printed file.
foreach(run builtin printed)
  set(arguments --json ${WORK_DIR}/${run}.report.json)
  if(run MATCHES "^printed$")
    list(PREPEND arguments ${printedFile})
  endif()
  execute_process(COMMAND ${ZSLSIM} ${arguments} RESULT_VARIABLE exitStatus OUTPUT_VARIABLE ${run}Text
                  ERROR_VARIABLE stderrText)
  if(NOT exitStatus STREQUAL "0")
    message(FATAL_ERROR "zslsim ${arguments} exited ${exitStatus}\n${stderrText}")
  endif()
  file(READ ${WORK_DIR}/${run}.report.json ${run}Json)
endforeach()
if(NOT builtinText STREQUAL printedText)
  file(WRITE ${WORK_DIR}/builtin.txt "${builtinText}")
  file(WRITE ${WORK_DIR}/printed.txt "${printedText}")
  message(FATAL_ERROR "the printed scenario's text report differs from the built-in run's: compare "
                      "${WORK_DIR}/builtin.txt and ${WORK_DIR}/printed.txt")
endif()
if(NOT builtinJson STREQUAL printedJson)
  message(FATAL_ERROR "the printed scenario's JSON report differs from the built-in run's: compare "
                      "${WORK_DIR}/builtin.report.json and ${WORK_DIR}/printed.report.json")
endif()
string(LENGTH "${builtinText}" reportLength)
message(STATUS "printed scenario validates and reports as the built-in run (${reportLength} characters)")
