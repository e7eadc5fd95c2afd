# DocsSampleInSync: the code block that follows the sample marker in docs/client-road.md must equal the
# file it names, byte for byte. Run as:
#   cmake -DDOC=<doc.md> -DSOURCE_ROOT=<repository> -DOUT_FILE=<scratch file in the build tree>
#         -P check_docs_sample.cmake
cmake_minimum_required(VERSION 3.25)

file(READ ${DOC} doc)
string(REGEX MATCH "\n<!-- sample: ([^ \n]+) -->\n" marker "${doc}")
if(NOT marker)
  message(FATAL_ERROR "${DOC}: no '<!-- sample: <file> -->' line")
endif()
set(sample_file ${CMAKE_MATCH_1})
string(FIND "${doc}" "${marker}" at)
string(SUBSTRING "${doc}" ${at} -1 rest)
set(open "\n```cpp\n")
string(FIND "${rest}" "${open}" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${DOC}: no ```cpp block after the sample marker")
endif()
string(LENGTH "${open}" open_length)
math(EXPR start "${start} + ${open_length}")
# The block ends at the first closing fence after its start.
string(SUBSTRING "${rest}" ${start} -1 body)
string(FIND "${body}" "\n```\n" stop)
if(stop EQUAL -1)
  message(FATAL_ERROR "${DOC}: the sample's ```cpp block is not closed")
endif()
math(EXPR stop "${stop} + 1")
string(SUBSTRING "${body}" 0 ${stop} block)

file(READ ${SOURCE_ROOT}/${sample_file} source)
if(NOT block STREQUAL source)
  file(WRITE ${OUT_FILE} "${block}")
  find_program(DIFF diff)
  if(DIFF)
    execute_process(COMMAND ${DIFF} -u ${SOURCE_ROOT}/${sample_file} ${OUT_FILE} OUTPUT_VARIABLE difference)
  endif()
  message(FATAL_ERROR "${DOC}: the sample differs from ${sample_file}; copy the file into the doc's code block.\n"
                      "${difference}")
endif()
file(REMOVE ${OUT_FILE})
message(STATUS "${DOC}: the sample equals ${sample_file}")
