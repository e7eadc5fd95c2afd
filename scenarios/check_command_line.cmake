# zslsim's command line: a table of bad command lines, each refused before anything runs with exit
# status 2, nothing on stdout and exactly the one line given on stderr; then --help, --version, the
# text report on stderr when --svg takes stdout, and eval's progress as plain lines when stderr is not
# a terminal. Every failing case is reported, not only the first.
# Usage: cmake -DZSLSIM=<zslsim> -DWORK_DIR=<scratch dir> -DVERSION=<project version> -P check_command_line.cmake
foreach(required ZSLSIM WORK_DIR VERSION)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_command_line.cmake needs -D${required}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/plain.txt "not a directory\n")
set(failures "")

# Runs zslsim with the arguments after `line`; `line` is the exact stderr it must print, exit 2.
function(expect_refused line)
  # A refusal is at once; a time-out stops a zslsim that took the line and started a run.
  execute_process(COMMAND ${ZSLSIM} ${ARGN} TIMEOUT 10 RESULT_VARIABLE exitStatus OUTPUT_VARIABLE stdoutText
                  ERROR_VARIABLE stderrText)
  set(problems "")
  if(NOT exitStatus STREQUAL "2")
    string(APPEND problems "\n    exit status ${exitStatus}, not 2")
  endif()
  if(NOT stderrText STREQUAL "${line}\n")
    string(APPEND problems "\n    stderr:   '${stderrText}'\n    expected: '${line}'")
  endif()
  if(NOT stdoutText STREQUAL "")
    string(APPEND problems "\n    stdout is not empty: ${stdoutText}")
  endif()
  if(problems)
    list(JOIN ARGN " " shown)
    set(failures "${failures}\nzslsim ${shown}:${problems}" PARENT_SCOPE)
  endif()
endfunction()

set(missing ${WORK_DIR}/missing/out.json)
expect_refused("zslsim eval: --captures 0: must be at least 1" eval --captures 0)
expect_refused("zslsim eval: --captures 1e9: too large, at most 100000" eval --captures 1e9)
expect_refused("zslsim eval: --captures 100001: too large, at most 100000" eval --captures 100001)
expect_refused("zslsim eval: --captures 99999999999999999999: too large, at most 100000"
               eval --captures 99999999999999999999)
expect_refused("zslsim eval: --captures -3: must be at least 1" eval --captures -3)
expect_refused("zslsim eval: --captures 2.5: must be written as a whole number in digits (1 to 100000)"
               eval --captures 2.5)
expect_refused("zslsim eval: --captures many: not a number (1 to 100000)" eval --captures many)
expect_refused("zslsim eval: --captures needs a value" eval --captures)
expect_refused("zslsim eval: --seed 4294967296: too large, at most 4294967295" eval --seed 4294967296)
expect_refused("zslsim eval: unknown option '--fast'; zslsim --help lists the options" eval --fast)
expect_refused("zslsim eval: unexpected argument 'run.json'; zslsim --help lists the options" eval run.json)
expect_refused("zslsim eval: --condition underwater: no condition's name holds it (the conditions: tremor-1hz-steady, \
tremor-1hz-shaky, tremor-4hz-steady, tremor-4hz-usual, tremor-4hz-shaky, tremor-8hz-steady, tremor-8hz-usual, \
tremor-8hz-shaky, tremor-12hz-usual, tremor-12hz-shaky, walking, exposure-4ms, exposure-10ms, exposure-33ms, ois-on, \
ois-off, ois-samples-missing, eyes-closed, fps-30, fps-60)" eval --condition underwater)
expect_refused("zslsim eval: --scoring /nonexistent/libscore.so: No such file or directory"
               eval --scoring /nonexistent/libscore.so)
expect_refused("zslsim eval: --dump-worst needs a count and a directory" eval --dump-worst 3)
expect_refused("zslsim eval: --dump-worst 3 /nonexistent: No such file or directory" eval --dump-worst 3 /nonexistent)
expect_refused("zslsim eval: --csv /nonexistent/grades.csv: No such file or directory" eval --csv /nonexistent/grades.csv)
expect_refused("zslsim: unknown option '--capture'; zslsim --help lists the options" --capture)
expect_refused("zslsim: a second scenario file 'b.json': give one at most" a.json b.json)
expect_refused("zslsim: --json needs a file name, or - for stdout" --json)
expect_refused("zslsim: --log-level 'loud': not understood: give off, all, a level (error, warn, config, info, verbose, full), a comma list of levels, or GROUP:LEVEL items (TBM, UTILS, F2Req)"
               --log-level loud)
expect_refused("${WORK_DIR}: /: is a directory, not a scenario file" ${WORK_DIR})
expect_refused("zslsim: --json and --svg cannot both write to stdout: give one of them a file" --svg - --json -)
expect_refused("zslsim: --svg and --trace cannot both write to stdout: give one of them a file" --svg - --trace -)
expect_refused("zslsim: --json and --trace cannot both write to stdout: give one of them a file" --trace - --json -)
expect_refused("zslsim: --json ${missing}: cannot be written: No such file or directory" --json ${missing})
expect_refused("zslsim: --svg ${WORK_DIR}: cannot be written: Is a directory" --svg ${WORK_DIR})
expect_refused("zslsim: --trace ${WORK_DIR}/plain.txt/run.trace: cannot be written: Not a directory"
               --trace ${WORK_DIR}/plain.txt/run.trace)
expect_refused("zslsim: --keep-device needs a directory" --keep-device)
expect_refused("zslsim: --keep-device ${WORK_DIR}: cannot hold the device tree: not empty: the device tree needs a \
directory of its own" --keep-device ${WORK_DIR})
expect_refused("zslsim: --keep-device ${WORK_DIR}/plain.txt: cannot hold the device tree: not a directory"
               --keep-device ${WORK_DIR}/plain.txt)
expect_refused("zslsim: --keep-device ${WORK_DIR}/missing/device: cannot hold the device tree: No such file or \
directory" --keep-device ${WORK_DIR}/missing/device)
# The check comes before the run: the writable output before the bad one is not written either.
expect_refused("zslsim: --svg ${missing}: cannot be written: No such file or directory"
               --json ${WORK_DIR}/report.json --svg ${missing})
if(EXISTS ${WORK_DIR}/report.json)
  string(APPEND failures "\n--json report.json was written although --svg was refused before the run")
endif()

# --help, anywhere and for eval too: every option, the exit statuses and how to read the report.
foreach(arguments IN ITEMS "--help" "-h" "eval;--help" "--quiet;--help")
  execute_process(COMMAND ${ZSLSIM} ${arguments} RESULT_VARIABLE exitStatus OUTPUT_VARIABLE helpText
                  ERROR_VARIABLE stderrText)
  if(NOT exitStatus STREQUAL "0" OR NOT stderrText STREQUAL "")
    string(APPEND failures "\nzslsim ${arguments}: exit ${exitStatus}, stderr '${stderrText}'")
  endif()
  foreach(expected IN ITEMS "SCENARIO.json" "--json FILE|-" "--svg FILE|-" "--trace FILE|-" "  --log  "
                            "--log-level LEVELS" "--quiet  " "--captures N" "--seed S" "--condition NAME"
                            "--scoring LIB" "--csv FILE" "--dump-worst N DIR" "--version"
                            "Exit status:" "\n  0  " "\n  1  " "\n  2  " "Reading the report:" "\n  frames (N) "
                            "\n  step N: KIND " "FAILED KEY" "\n  ledgers " "\n  expectations ")
    string(FIND "${helpText}" "${expected}" at)
    if(at EQUAL -1)
      string(APPEND failures "\nzslsim ${arguments}: the help does not say '${expected}'")
    endif()
  endforeach()
endforeach()

execute_process(COMMAND ${ZSLSIM} --version RESULT_VARIABLE exitStatus OUTPUT_VARIABLE versionText)
if(NOT exitStatus STREQUAL "0" OR NOT versionText STREQUAL "zslsim ${VERSION}\n")
  string(APPEND failures "\nzslsim --version: exit ${exitStatus}, '${versionText}', not 'zslsim ${VERSION}'")
endif()

# --svg - takes stdout alone: the text report moves to stderr.
execute_process(COMMAND ${ZSLSIM} --svg - RESULT_VARIABLE exitStatus OUTPUT_VARIABLE svgText
                ERROR_VARIABLE stderrText)
if(NOT exitStatus STREQUAL "0" OR NOT svgText MATCHES "^<\\?xml[^\n]*\n<svg " OR NOT stderrText MATCHES "\nledgers: ")
  string(APPEND failures "\nzslsim --svg -: exit ${exitStatus}, stdout not the SVG alone or no report on stderr")
endif()

# Eval's progress into a pipe: a line at each tenth, no carriage return, then the closing line.
execute_process(COMMAND ${ZSLSIM} eval --captures 20 --condition tremor-1hz-steady RESULT_VARIABLE exitStatus OUTPUT_VARIABLE tableText
                ERROR_VARIABLE progressText)
set(tenths "")
foreach(done RANGE 0 18 2)
  string(APPEND tenths "eval: ${done}/20\n")
endforeach()
if(NOT exitStatus STREQUAL "0" OR progressText MATCHES "\r"
   OR NOT progressText MATCHES "^${tenths}eval: 20/20 in [0-9.]+ s\n$")
  string(APPEND failures "\nzslsim eval --captures 20: exit ${exitStatus}, progress on stderr:\n${progressText}")
endif()

if(failures)
  message(FATAL_ERROR "zslsim's command line:${failures}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "zslsim's command line: every bad one refused as expected, help, version and progress as they should be")
