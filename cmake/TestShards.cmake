# Registers a GoogleTest binary's tests with CTest. Natively every test is its own CTest case, so that
# each starts in a fresh process and can be picked by name. Under a cross build's emulator a process
# start costs most of a second (the binary's start-up runs emulated), which made one process per test
# most of the AArch64 stage; there the binary runs as `shards` CTest cases, each a GoogleTest shard of
# its tests (GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX), and a single test is picked with --gtest_filter.
# Usage: tbmholder_add_gtest(<target> SHARDS <n> TIMEOUT <seconds> [SHARD_TIMEOUT <seconds>]
#                            [PROPERTIES <property> <value> ...])
# TIMEOUT is one test's, SHARD_TIMEOUT (by default 600) one shard's; PROPERTIES apply to every case.
include(GoogleTest)

function(tbmholder_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "SHARDS;TIMEOUT;SHARD_TIMEOUT" "PROPERTIES")
  if(NOT ARG_SHARD_TIMEOUT)
    set(ARG_SHARD_TIMEOUT 600)
  endif()
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                         PROPERTIES TIMEOUT ${ARG_TIMEOUT} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
                                    ${ARG_PROPERTIES})
    return()
  endif()
  math(EXPR lastShard "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${lastShard})
    # A shard that skips one test still ran the others: no skip expression here.
    add_test(NAME ${target}.shard${shard} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target}.shard${shard} PROPERTIES
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}"
                         TIMEOUT ${ARG_SHARD_TIMEOUT} ${ARG_PROPERTIES})
  endforeach()
endfunction()
