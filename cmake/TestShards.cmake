# Registers a GoogleTest binary's tests with CTest. By default every test is its own CTest case, so
# that each starts in a fresh process and can be picked by name. Where a process start is dear, the
# binary runs instead as TBMHOLDER_TEST_SHARDS CTest cases, each a GoogleTest shard of its tests
# (GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX); a single test is then picked with --gtest_filter. Under a
# cross build's emulator a start costs most of a second (the binary's start-up runs emulated), so
# there eight shards are the default; CI's ASan stage asks for shards too (a start there maps the
# sanitizers' shadow and data, about 0.3 s).
# Usage: tbmholder_add_gtest(<target> TIMEOUT <seconds>): TIMEOUT is one test's; a shard has 600 s.
include(GoogleTest)

if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(defaultTestShards 8)
else()
  set(defaultTestShards 0)
endif()
set(TBMHOLDER_TEST_SHARDS ${defaultTestShards} CACHE STRING
    "Run each GoogleTest binary as this many shards (0: one CTest case per test)")

function(tbmholder_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "TIMEOUT" "")
  if(NOT TBMHOLDER_TEST_SHARDS GREATER 0)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                         PROPERTIES TIMEOUT ${ARG_TIMEOUT} SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    return()
  endif()
  math(EXPR lastShard "${TBMHOLDER_TEST_SHARDS} - 1")
  foreach(shard RANGE ${lastShard})
    # A shard that skips one test still ran the others: no skip expression here.
    add_test(NAME ${target}.shard${shard} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target}.shard${shard} PROPERTIES
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${TBMHOLDER_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}"
                         TIMEOUT 600)
  endforeach()
endfunction()
