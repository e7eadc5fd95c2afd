# Writes a scenario's timeline with --svg and renders it with rsvg-convert: the SVG must parse and
# draw into a non-empty PNG.
# Usage: cmake -DZSLSIM=<zslsim> -DRSVG_CONVERT=<rsvg-convert> -DSCENARIO=<file> -DSVG_FILE=<out.svg>
#              -DPNG_FILE=<out.png> -P render_svg.cmake
foreach(required ZSLSIM RSVG_CONVERT SCENARIO SVG_FILE PNG_FILE)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "render_svg.cmake needs -D${required}=...")
  endif()
endforeach()

file(REMOVE ${SVG_FILE} ${PNG_FILE})
execute_process(COMMAND ${ZSLSIM} ${SCENARIO} --svg ${SVG_FILE} --quiet
                RESULT_VARIABLE exitStatus OUTPUT_QUIET ERROR_VARIABLE stderrText)
if(NOT exitStatus STREQUAL "0")
  message(FATAL_ERROR "zslsim --svg exited ${exitStatus}\n${stderrText}")
endif()
file(READ ${SVG_FILE} svgText LIMIT 4096)
if(NOT svgText MATCHES "<svg")
  message(FATAL_ERROR "${SVG_FILE} holds no <svg> element")
endif()

execute_process(COMMAND ${RSVG_CONVERT} --format=png --output=${PNG_FILE} ${SVG_FILE}
                RESULT_VARIABLE renderStatus ERROR_VARIABLE renderErrors)
if(NOT renderStatus STREQUAL "0")
  message(FATAL_ERROR "rsvg-convert failed (${renderStatus}): ${renderErrors}")
endif()
file(SIZE ${PNG_FILE} pngSize)
if(pngSize LESS 100)
  message(FATAL_ERROR "rendered PNG is only ${pngSize} bytes")
endif()
message(STATUS "timeline rendered: ${PNG_FILE} (${pngSize} bytes)")
