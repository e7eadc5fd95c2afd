# Writes a scenario's timeline with --svg and renders it with rsvg-convert: the SVG must parse and draw
# into a non-empty PNG, neither side above what a renderer accepts, with a lane for every step. Then the
# same for a generated queue of 20000 frames (written beside SVG_FILE), which the timeline must zoom.
# Usage: cmake -DZSLSIM=<zslsim> -DRSVG_CONVERT=<rsvg-convert> -DSCENARIO=<file> -DSVG_FILE=<out.svg>
#              -DPNG_FILE=<out.png> -P render_svg.cmake
foreach(required ZSLSIM RSVG_CONVERT SCENARIO SVG_FILE PNG_FILE)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "render_svg.cmake needs -D${required}=...")
  endif()
endforeach()

set(MOST_SIDE 32767)
set(MOST_LANES 100)

# A side of the SVG's root element ("width" or "height"), in whole pixels.
function(svg_side svgText attribute outVar)
  string(REGEX MATCH "<svg [^>]*>" root "${svgText}")
  string(REGEX MATCH " ${attribute}=\"([0-9]+)" side "${root}")
  if(NOT side)
    message(FATAL_ERROR "the <svg> element has no ${attribute}: ${root}")
  endif()
  set(${outVar} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# The PNG's width and height from its IHDR chunk.
function(png_size pngFile widthVar heightVar)
  file(READ ${pngFile} header OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING "${header}" 0 8 widthHex)
  string(SUBSTRING "${header}" 8 8 heightHex)
  math(EXPR width "0x${widthHex}")
  math(EXPR height "0x${heightHex}")
  set(${widthVar} ${width} PARENT_SCOPE)
  set(${heightVar} ${height} PARENT_SCOPE)
endfunction()

function(render_timeline scenario svgFile pngFile)
  get_filename_component(stem ${svgFile} NAME_WE)
  get_filename_component(dir ${svgFile} DIRECTORY)
  set(jsonFile ${dir}/${stem}.report.json)
  file(REMOVE ${svgFile} ${pngFile} ${jsonFile})
  execute_process(COMMAND ${ZSLSIM} ${scenario} --svg ${svgFile} --json ${jsonFile} --quiet
                  RESULT_VARIABLE exitStatus OUTPUT_QUIET ERROR_VARIABLE stderrText)
  if(NOT exitStatus STREQUAL "0")
    message(FATAL_ERROR "zslsim --svg on ${scenario} exited ${exitStatus}\n${stderrText}")
  endif()
  file(READ ${svgFile} svgText)
  if(NOT svgText MATCHES "<svg")
    message(FATAL_ERROR "${svgFile} holds no <svg> element")
  endif()
  foreach(attribute width height)
    svg_side("${svgText}" ${attribute} side)
    if(side GREATER MOST_SIDE)
      message(FATAL_ERROR "${svgFile}: ${attribute} ${side} px is above ${MOST_SIDE}")
    endif()
  endforeach()

  # One lane per step of the run (as many as the page shows).
  file(READ ${jsonFile} jsonText)
  string(REGEX MATCHALL "\"do\": *\"" steps "${jsonText}")
  list(LENGTH steps stepCount)
  string(REGEX MATCHALL "<g id=\"step-[0-9]+\"" lanes "${svgText}")
  list(LENGTH lanes laneCount)
  set(expectedLanes ${stepCount})
  if(expectedLanes GREATER MOST_LANES)
    set(expectedLanes ${MOST_LANES})
  endif()
  if(stepCount EQUAL 0 OR NOT laneCount EQUAL expectedLanes)
    message(FATAL_ERROR "${svgFile}: ${laneCount} step lanes for ${stepCount} steps")
  endif()

  execute_process(COMMAND ${RSVG_CONVERT} --format=png --output=${pngFile} ${svgFile}
                  RESULT_VARIABLE renderStatus ERROR_VARIABLE renderErrors)
  if(NOT renderStatus STREQUAL "0")
    message(FATAL_ERROR "rsvg-convert failed on ${svgFile} (${renderStatus}): ${renderErrors}")
  endif()
  file(SIZE ${pngFile} pngSize)
  if(pngSize LESS 100)
    message(FATAL_ERROR "rendered PNG is only ${pngSize} bytes")
  endif()
  png_size(${pngFile} pngWidth pngHeight)
  if(pngWidth EQUAL 0 OR pngHeight EQUAL 0 OR pngWidth GREATER MOST_SIDE OR pngHeight GREATER MOST_SIDE)
    message(FATAL_ERROR "${pngFile} is ${pngWidth} x ${pngHeight} px")
  endif()
  message(STATUS "timeline rendered: ${pngFile} (${pngWidth} x ${pngHeight} px, ${stepCount} steps)")
  set(renderedSvg "${svgText}" PARENT_SCOPE)
endfunction()

render_timeline(${SCENARIO} ${SVG_FILE} ${PNG_FILE})

# A long queue: 10000 frames generated, 10000 more streamed by an advance step, selections and lookups
# at both ends and one far back.
get_filename_component(outputDir ${SVG_FILE} DIRECTORY)
set(longScenario ${outputDir}/long-queue.json)
file(WRITE ${longScenario} [=[
{
    "name": "A queue of 20000 frames: a selection over the newest frames while AE still moves at the newest, a lookup far back, 10000 more frames, a selection in a time window and a lookup of the newest frame",
    "settings": {"EnableMFNRAnchorSelectionAlgorithmType": 1},
    "generate": {"count": 10000, "shake": {"amplitude": 0.5, "frequencyHz": 4, "seed": 5}},
    "producing": 2,
    "frames": [{"seq": 9998, "aeState": 1}, {"seq": 9995, "missing": ["metadata"]}],
    "steps": [
        {"do": "select", "capture": {"modeName": "zsl", "dependencyCount": 3},
         "expect": {"result": 0, "zslFinalList": [9994, 9996, 9997]}},
        {"do": "find", "timestampNs": 167633331667, "numBuffers": 3},
        {"do": "advance", "frames": 10000},
        {"do": "select", "capture": {"modeName": "zsl", "dependencyCount": 2, "startTime": 60000000,
                                     "endTime": 200000000},
         "expect": {"result": 0, "zslFinalList": [19997, 19998]}},
        {"do": "find", "timestampNs": 667633326667, "numBuffers": 2, "timeoutMs": 500}
    ]
}
]=])
render_timeline(${longScenario} ${outputDir}/long-queue.svg ${outputDir}/long-queue.png)
if(NOT renderedSvg MATCHES "20000 frames; [0-9]+ drawn")
  message(FATAL_ERROR "the timeline of 20000 frames does not say how many it draws")
endif()
if(NOT renderedSvg MATCHES "frames left out: seq ")
  message(FATAL_ERROR "the timeline of 20000 frames does not say which frames it leaves out")
endif()
