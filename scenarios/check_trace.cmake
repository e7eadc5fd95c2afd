# Runs one scenario with --trace FILE and reads the file as a Chrome trace: a traceEvents array, the
# tracks client, sensor and frame dropper named, and one "frame N complete" instant on the sensor's
# track per frame the scenario's lookup waited for (three for find-waits-for-producer). Then --trace -
# must put the trace alone on stdout, and --trace - with --json - must be refused.
# Usage: cmake -DZSLSIM=<zslsim> -DSCENARIO=<file> -DTRACE_FILE=<output> -P check_trace.cmake
foreach(required ZSLSIM SCENARIO TRACE_FILE)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_trace.cmake needs -D${required}=...")
  endif()
endforeach()

# The tracks and the deliveries of a trace's text; fails the test on anything else.
function(check_trace traceText what)
  string(JSON eventCount ERROR_VARIABLE jsonError LENGTH "${traceText}" traceEvents)
  if(jsonError)
    message(FATAL_ERROR "${what}: not a Chrome trace: ${jsonError}")
  endif()
  set(trackNames "")
  set(sensorTid "")
  set(deliveryTids "")
  math(EXPR last "${eventCount} - 1")
  foreach(index RANGE ${last})
    string(JSON event GET "${traceText}" traceEvents ${index})
    string(JSON name GET "${event}" name)
    string(JSON tid GET "${event}" tid)
    if(name STREQUAL "thread_name")
      string(JSON trackName GET "${event}" args name)
      list(APPEND trackNames "${trackName}")
      if(trackName STREQUAL "sensor")
        set(sensorTid ${tid})
      endif()
    elseif(name MATCHES "^frame [0-9]+ complete$")
      list(APPEND deliveryTids ${tid})
    endif()
  endforeach()
  list(SORT trackNames)
  if(NOT trackNames STREQUAL "client;frame dropper;sensor")
    message(FATAL_ERROR "${what}: tracks '${trackNames}', not client, frame dropper and sensor")
  endif()
  list(LENGTH deliveryTids deliveries)
  if(NOT deliveries EQUAL 3)
    message(FATAL_ERROR "${what}: ${deliveries} deliveries, not 3")
  endif()
  foreach(tid IN LISTS deliveryTids)
    if(NOT tid STREQUAL sensorTid)
      message(FATAL_ERROR "${what}: a delivery on thread ${tid}, not on the sensor's ${sensorTid}")
    endif()
  endforeach()
endfunction()

file(REMOVE ${TRACE_FILE})
execute_process(COMMAND ${ZSLSIM} ${SCENARIO} --trace ${TRACE_FILE} --quiet RESULT_VARIABLE exitStatus
                ERROR_VARIABLE stderrText)
if(NOT exitStatus STREQUAL "0")
  message(FATAL_ERROR "zslsim --trace FILE exited ${exitStatus}\n${stderrText}")
endif()
file(READ ${TRACE_FILE} traceText)
check_trace("${traceText}" "${TRACE_FILE}")

# The text report goes to stderr when the trace takes stdout, so that stdout parses.
execute_process(COMMAND ${ZSLSIM} ${SCENARIO} --trace - RESULT_VARIABLE exitStatus OUTPUT_VARIABLE stdoutText
                ERROR_VARIABLE stderrText)
if(NOT exitStatus STREQUAL "0")
  message(FATAL_ERROR "zslsim --trace - exited ${exitStatus}\n${stderrText}")
endif()
check_trace("${stdoutText}" "stdout of --trace -")

execute_process(COMMAND ${ZSLSIM} ${SCENARIO} --trace - --json - RESULT_VARIABLE exitStatus
                OUTPUT_VARIABLE stdoutText ERROR_VARIABLE stderrText)
if(NOT exitStatus STREQUAL "2" OR NOT stderrText MATCHES "--json and --trace cannot both write to stdout")
  message(FATAL_ERROR "--trace - --json - gave exit ${exitStatus}:\n${stderrText}")
endif()
message(STATUS "trace of ${SCENARIO}: tracks and deliveries as expected")
