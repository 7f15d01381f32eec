# Project-wide compile settings and helpers for libraries and tests.

add_compile_options(-Wall -Wextra)
# GCC 12 reports out-of-bounds accesses, overflows and overlapping copies
# inside libstdc++'s own string code at -O2 (known false positives of that
# release; which files show them depends on how they are batched).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-array-bounds -Wno-stringop-overflow -Wno-restrict)
endif()
if(ORIN_WERROR)
  add_compile_options(-Werror)
endif()

# Paths in debug information, __FILE__ and diagnostics are written relative
# to the checkout, so that objects do not depend on where the tree lies and
# a compiler cache filled in one checkout serves another.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)

if(ORIN_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Instrumented executables are linked at a fixed address. Position
  # independent, each start relocates the sanitizer's records of every
  # global and string (some two million relocations in the host), which
  # costs a few tenths of a second of each process the tests start.
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>")
elseif(ORIN_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT ORIN_SANITIZE STREQUAL "none")
  message(FATAL_ERROR "ORIN_SANITIZE must be none, address or thread (not ${ORIN_SANITIZE})")
endif()

# Test code is compiled with ORIN_TEST_OPTIMISATION (when set) in place of
# the build type's level: the code under test keeps its own.
set(ORIN_TEST_OPTIMISATION "" CACHE STRING "Optimisation flag for test code, e.g. -O1 (empty: the build type's)")
function(orin_test_optimisation target)
  if(ORIN_TEST_OPTIMISATION)
    target_compile_options(${target} PRIVATE ${ORIN_TEST_OPTIMISATION})
  endif()
endfunction()

# Precompiled headers: the headers nearly every source parses (the JSON
# value type above all), compiled once for the libraries and tools and once,
# with GoogleTest, for the tests. Every target reuses one of the two; all
# targets share one set of compile flags, which reuse requires.
set(_orin_pch_headers
  <nlohmann/json.hpp> <functional> <map> <memory> <mutex> <optional> <string>
  <string_view> <vector>)
if(ORIN_PRECOMPILED_HEADERS)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/orin_pch.cpp CONTENT "// Precompiled headers only.\n")
  add_library(orin_pch STATIC ${PROJECT_BINARY_DIR}/orin_pch.cpp)
  target_link_libraries(orin_pch PRIVATE nlohmann_json::nlohmann_json)
  target_precompile_headers(orin_pch PRIVATE ${_orin_pch_headers})

  add_library(orin_test_pch STATIC ${PROJECT_BINARY_DIR}/orin_pch.cpp)
  orin_test_optimisation(orin_test_pch)
  target_link_libraries(orin_test_pch PRIVATE nlohmann_json::nlohmann_json GTest::gtest GTest::gmock)
  target_precompile_headers(orin_test_pch PRIVATE ${_orin_pch_headers} <gtest/gtest.h>)
endif()

# orin_precompile(<target> [TEST]): the target reuses the shared
# precompiled header (the tests' one with TEST).
function(orin_precompile target)
  if(NOT ORIN_PRECOMPILED_HEADERS)
    return()
  endif()
  if("TEST" IN_LIST ARGN)
    target_precompile_headers(${target} REUSE_FROM orin_test_pch)
  else()
    target_precompile_headers(${target} REUSE_FROM orin_pch)
  endif()
endfunction()

# orin_unity_sources(<out-var> <target> <sources>...)
# With ORIN_UNITY_BUILD, the C++ sources are compiled in batches of
# ORIN_UNITY_BATCH: one generated file per batch includes them by their path
# from the repository root, so the generated files read the same in every
# checkout. A batch is one translation unit: helpers in anonymous namespaces
# of its files must have distinct names.
#
# CMake's own UNITY_BUILD compiles as fast from nothing, but its batch files
# include the sources by their absolute paths: a fresh clone of the tree
# then finds little in the compiler cache (measured with batches of 16: 2
# of the payment server's 11 objects, against 16 of its 17 with these).
function(orin_unity_sources out target)
  if(NOT ORIN_UNITY_BUILD)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(result "")
  set(cpp "")
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE)
    if(abs MATCHES "\\.cpp$")
      list(APPEND cpp ${abs})
    else()
      list(APPEND result ${src})
    endif()
  endforeach()
  list(SORT cpp)
  list(LENGTH cpp total)
  set(index 0)
  set(start 0)
  while(start LESS total)
    set(content "// Generated: one batch of ${target}'s sources, compiled as one unit.\n")
    math(EXPR stop "${start} + ${ORIN_UNITY_BATCH}")
    if(stop GREATER total)
      set(stop ${total})
    endif()
    math(EXPR last "${stop} - 1")
    foreach(i RANGE ${start} ${last})
      list(GET cpp ${i} abs)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
      string(APPEND content "#include \"${rel}\"\n")
    endforeach()
    set(batch ${CMAKE_CURRENT_BINARY_DIR}/${target}.unity/batch_${index}.cpp)
    file(CONFIGURE OUTPUT ${batch} CONTENT "${content}")
    list(APPEND result ${batch})
    math(EXPR index "${index} + 1")
    set(start ${stop})
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# orin_unity_target(<target>): the target's C++ sources, as added so far
# (call it after the last target_sources, in the directory that made the
# target), compiled in batches as orin_unity_sources makes them.
function(orin_unity_target target)
  if(NOT ORIN_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(cpp "")
  set(rest "")
  foreach(src IN LISTS sources)
    if(src MATCHES "\\.cpp$")
      list(APPEND cpp ${src})
    else()
      list(APPEND rest ${src})
    endif()
  endforeach()
  orin_unity_sources(batches ${target} ${cpp})
  set_property(TARGET ${target} PROPERTY SOURCES ${rest} ${batches})
endfunction()

# orin_library(<name> [SUBDIRS ...] [SOURCES ...] [SEPARATE ...] [DEPS ...]
#              [PRIVATE_DEPS ...])
# One static library per source directory, made of the directory's .cpp
# files, those of the SUBDIRS that belong to it, and any SOURCES given;
# headers are included from the repository root ("platform/foundation/run_loop.h").
# SEPARATE names files of the directory compiled on their own, outside the
# batches (a file with definitions of its own).
function(orin_library name)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;SOURCES;SEPARATE;DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(dir ${ARG_SUBDIRS})
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${more})
  endforeach()
  list(APPEND sources ${ARG_SOURCES})
  set(separate "")
  foreach(file ${ARG_SEPARATE})
    get_filename_component(abs ${file} ABSOLUTE)
    list(REMOVE_ITEM sources ${abs})
    list(APPEND separate ${abs})
  endforeach()
  if(NOT sources AND NOT separate)
    message(STATUS "orin: library ${name} has no sources yet; skipped")
    return()
  endif()
  orin_unity_sources(sources ${name} ${sources})
  add_library(${name} STATIC ${sources} ${separate})
  if(separate)
    # orin_fuzz's INSTRUMENT_FILES must be compiled on their own.
    set_source_files_properties(${separate} PROPERTIES ORIN_SEPARATE ON)
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  orin_precompile(${name})
endfunction()

# orin_executable(<name> SOURCES ... [DEPS ...]): a program of tools/.
function(orin_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  orin_unity_sources(sources ${name} ${ARG_SOURCES})
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  orin_precompile(${name})
endfunction()

# How CTest runs the tests of an executable. 0: every TEST is a CTest case
# of its own, run in a process of its own (named <executable>.<Suite>.<Test>,
# discovered when CTest runs, so building stays fast). N > 0: the
# executable's tests are split into groups of about N (GoogleTest's
# sharding), each group a CTest case run in one process (named
# <executable>.group-K-of-M). The sanitizer builds use groups: starting an
# instrumented process of this size costs about a quarter of a second, more
# than most tests take. Each test builds its own world (the test
# environment drops every shared service between tests), so they run alike
# either way.
set(ORIN_TESTS_PER_PROCESS 20 CACHE STRING "Tests run in one process by CTest (0: one process per test)")

# Which of scripts/test's two pools a test takes a slot of (CTest's
# RESOURCE_GROUPS, heeded only when ctest is given a resource file, as
# scripts/test gives it): "waits" for the tests labelled waits, which
# spend nearly all their time on the real clock and run many side by
# side, "cores" for the others, which keep a core busy. scripts/test draws
# on both at once (except under the sanitizers), so that the waiting tests
# leave no core idle.
function(_orin_test_pool out labels)
  if("waits" IN_LIST labels)
    set(${out} "waits:1" PARENT_SCOPE)
  else()
    set(${out} "cores:1" PARENT_SCOPE)
  endif()
endfunction()

# _orin_add_tests(<test-name-prefix> <executable> <test-count> <per-process>
#                 [FILTER <gtest-filter>] [PROPERTIES ...])
function(_orin_add_tests prefix executable count perProcess)
  cmake_parse_arguments(ARG "" "FILTER" "PROPERTIES" ${ARGN})
  if(perProcess LESS_EQUAL 0)
    set(filterArgs "")
    if(ARG_FILTER)
      set(filterArgs TEST_FILTER "${ARG_FILTER}")
    endif()
    # gtest_discover_tests passes its PROPERTIES on as one flat list, so a
    # property of several values (LABELS threads waits) would keep only its
    # first: the labels are set on the discovered tests by a script CTest
    # reads after the discovery's.
    cmake_parse_arguments(PROP "" "" "LABELS" ${ARG_PROPERTIES})
    _orin_test_pool(pool "${PROP_LABELS}")
    gtest_discover_tests(${executable}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      TEST_PREFIX "${prefix}."
      TEST_LIST "${prefix}_TESTS"
      ${filterArgs}
      PROPERTIES TIMEOUT 120 RESOURCE_GROUPS ${pool} ${PROP_UNPARSED_ARGUMENTS})
    if(PROP_LABELS)
      set(labelsFile "${CMAKE_CURRENT_BINARY_DIR}/${prefix}_labels.cmake")
      file(WRITE "${labelsFile}"
        "if(${prefix}_TESTS)\n"
        "  set_tests_properties(\${${prefix}_TESTS} PROPERTIES LABELS \"${PROP_LABELS}\")\n"
        "endif()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labelsFile}")
    endif()
    return()
  endif()
  math(EXPR groups "(${count} + ${perProcess} - 1) / ${perProcess}")
  if(groups LESS 1)
    set(groups 1)
  endif()
  set(command $<TARGET_FILE:${executable}>)
  if(ARG_FILTER)
    list(APPEND command "--gtest_filter=${ARG_FILTER}")
  endif()
  cmake_parse_arguments(PROP "" "" "ENVIRONMENT;LABELS" ${ARG_PROPERTIES})
  _orin_test_pool(pool "${PROP_LABELS}")
  math(EXPR last "${groups} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(test "${prefix}.group-${number}-of-${groups}")
    add_test(NAME ${test} COMMAND ${command} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    set(environment ${PROP_ENVIRONMENT} GTEST_TOTAL_SHARDS=${groups} GTEST_SHARD_INDEX=${index})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 900 RESOURCE_GROUPS ${pool})
    if(PROP_LABELS)
      set_tests_properties(${test} PROPERTIES LABELS "${PROP_LABELS}")
    endif()
  endforeach()
endfunction()

# The number of TEST, TEST_F and TEST_P definitions in the files.
function(_orin_count_tests out)
  set(count 0)
  foreach(file ${ARGN})
    get_filename_component(abs ${file} ABSOLUTE)
    file(STRINGS ${abs} lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
    list(LENGTH lines n)
    math(EXPR count "${count} + ${n}")
  endforeach()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# orin_test(<name> [SOURCES ...] DEPS ... [ENVIRONMENT ...] [LABELS ...]
#           [TESTS_PER_PROCESS n] [THREADS_FILTER filter] [THREADS_GROUPS n]
#           [INSTRUMENTED_SOURCES ...])
# One test executable per tested directory, made of its *_test.cpp files
# unless SOURCES are given; CTest runs its tests as ORIN_TESTS_PER_PROCESS
# says, or in groups of TESTS_PER_PROCESS when that is given and groups are
# used (for tests that take long).
#
# LABELS threads marks the tests of code that runs worker threads (run
# loops, threads, network, Bluetooth, readers): `scripts/test --tsan` builds
# and runs exactly these under ThreadSanitizer. THREADS_FILTER (a GoogleTest
# filter) narrows that run to the matching tests, for a suite whose many
# tests meet other threads only through code whose own tests run there
# whole (the screens' suites, which reach the server through the HTTP
# client): its tests of overlapping, repeated and late operations. The
# narrowed run is one process, or THREADS_GROUPS of them when groups are
# used (for a narrowed run that alone would outlast the others).
#
# INSTRUMENTED_SOURCES (files of SOURCES, relative to the calling directory)
# make the executable of the sanitizer builds (AddressSanitizer and
# ThreadSanitizer): a screens' suite is built and run there in its files
# of payments, sign-in, outside bytes and overlapping requests only. Its
# other files drive the same libraries below the screens (network, server,
# readers, UI layer), whose own suites run whole under the sanitizers; the
# plain build keeps every file.
function(orin_test name)
  cmake_parse_arguments(ARG "" "TESTS_PER_PROCESS;THREADS_FILTER;THREADS_GROUPS"
    "SOURCES;DEPS;ENVIRONMENT;LABELS;INSTRUMENTED_SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  if(ARG_INSTRUMENTED_SOURCES)
    set(instrumented "")
    foreach(source ${ARG_INSTRUMENTED_SOURCES})
      get_filename_component(source ${source} ABSOLUTE)
      if(NOT source IN_LIST ARG_SOURCES)
        message(FATAL_ERROR "${name}: ${source} is not among the test's sources")
      endif()
      list(APPEND instrumented ${source})
    endforeach()
    if(NOT ORIN_SANITIZE STREQUAL "none")
      set(ARG_SOURCES ${instrumented})
    endif()
  endif()
  if(NOT ARG_SOURCES)
    message(STATUS "orin: test ${name} has no sources yet; skipped")
    return()
  endif()
  _orin_count_tests(count ${ARG_SOURCES})
  orin_unity_sources(sources ${name} ${ARG_SOURCES})
  add_executable(${name} ${sources})
  orin_test_optimisation(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} orin_test_support GTest::gtest GTest::gmock)
  orin_precompile(${name} TEST)
  set(props "")
  if(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  set(labels ${ARG_LABELS})
  if("threads" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY ORIN_THREAD_TESTS ${name})
    if(ARG_THREADS_FILTER)
      list(REMOVE_ITEM labels threads)
    endif()
  endif()
  if(labels)
    list(APPEND props LABELS "${labels}")
  endif()
  set(perProcess ${ORIN_TESTS_PER_PROCESS})
  if(perProcess GREATER 0 AND ARG_TESTS_PER_PROCESS)
    set(perProcess ${ARG_TESTS_PER_PROCESS})
  endif()
  set_property(TARGET ${name} PROPERTY ORIN_TEST_COUNT ${count})
  _orin_add_tests(${name} ${name} ${count} ${perProcess} PROPERTIES ${props})
  if("threads" IN_LIST ARG_LABELS AND ARG_THREADS_FILTER AND ORIN_SANITIZE STREQUAL "thread")
    # The narrowed run (the ThreadSanitizer build's only), in one process
    # when groups are used, or in THREADS_GROUPS.
    set(threadProps LABELS "${ARG_LABELS}")
    if(ARG_ENVIRONMENT)
      list(APPEND threadProps ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    set(threadCount ${perProcess})
    if(ARG_THREADS_GROUPS)
      math(EXPR threadCount "${perProcess} * ${ARG_THREADS_GROUPS}")
    endif()
    _orin_add_tests(${name}.threads ${name} ${threadCount} ${perProcess} FILTER "${ARG_THREADS_FILTER}"
      PROPERTIES ${threadProps})
  endif()
endfunction()

# orin_test_again(<name> OF <test-executable> FILTER <gtest-filter>
#                 ENVIRONMENT ...): some tests of an executable run once more
# under another environment, without building anything again (in one
# process when groups are used).
function(orin_test_again name)
  cmake_parse_arguments(ARG "" "OF;FILTER" "ENVIRONMENT" ${ARGN})
  if(NOT TARGET ${ARG_OF})
    return()
  endif()
  set(perProcess 0)
  if(ORIN_TESTS_PER_PROCESS GREATER 0)
    get_property(perProcess TARGET ${ARG_OF} PROPERTY ORIN_TEST_COUNT)
  endif()
  _orin_add_tests(${name} ${ARG_OF} ${perProcess} ${perProcess} FILTER "${ARG_FILTER}"
    PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()

# orin_fuzz(<name> [SOURCES ...] DEPS ... [INSTRUMENT <library>...]
#           [INSTRUMENT_FILES <source>...])
# A libFuzzer harness of a parser of outside bytes, in the directory <name>/
# beside the calling CMakeLists.txt: <name>_fuzz.cpp (unless SOURCES are
# given) defines LLVMFuzzerTestOneInput, seeds/ holds inputs taken from real
# frames, regressions/ (when there is one) the inputs that once made a
# parser fail, options (when there is one) the libFuzzer flags scripts/fuzz
# runs it with (one a line, such as -max_len=N for inputs longer than
# libFuzzer's default). The executable is fuzz_<name>; CTest runs it once
# over both directories (label fuzz): nothing is written into them.
#
# Built with clang under AddressSanitizer the harness is the fuzzer itself
# (libFuzzer), run over each input once (-runs=0). With ORIN_FUZZ_COVERAGE
# (the build scripts/fuzz makes and fuzzes in) the INSTRUMENT libraries,
# the parser's, are compiled for its coverage too; INSTRUMENT_FILES names
# single sources (absolute paths) where the parsers are a small part of a
# library every harness links, such as the foundation's readers of strings
# files or JSON: their library compiles them apart from its batches in
# that build. Coverage of what no harness fuzzes costs every input of
# every harness (the instrumented libraries serve them all), and the run
# loops' own coverage changes with the threads' timing. The sanitizer build of
# the tests leaves them as they are: replaying the inputs needs no coverage,
# and the libraries' objects serve every test of that build, which the
# coverage hooks would slow. Every other build links the harness with a
# driver that runs each input whole, cut short and with bytes changed, so
# that it compiles and holds in every build.
#
# The global property ORIN_FUZZ_HARNESSES lists "<name>;<seeds>;<regressions>"
# entries, written to fuzz/harnesses.txt of the build for scripts/fuzz.
function(orin_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;INSTRUMENT;INSTRUMENT_FILES" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  if(NOT ARG_SOURCES)
    set(ARG_SOURCES ${dir}/${name}_fuzz.cpp)
  endif()
  set(seeds ${dir}/seeds)
  set(regressions ${dir}/regressions)
  if(NOT IS_DIRECTORY ${seeds})
    message(FATAL_ERROR "fuzz harness ${name} has no seeds (${seeds})")
  endif()
  set(inputs ${seeds})
  if(IS_DIRECTORY ${regressions})
    list(APPEND inputs ${regressions})
  endif()
  # A regression case added later is seen by the next configure.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dir})

  set(target fuzz_${name})
  add_executable(${target} ${ARG_SOURCES})
  orin_test_optimisation(${target})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  if(ORIN_SANITIZE STREQUAL "address" AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # What is compiled for the coverage leaves out the functions of
    # fuzz/coverage_ignore.txt. The list's hash stands in the command
    # line, so that a changed list compiles them again (the compiler
    # cache does not read the list).
    set(ignore ${PROJECT_SOURCE_DIR}/fuzz/coverage_ignore.txt)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ignore})
    file(SHA1 ${ignore} ignoreHash)
    set(coverage -fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=${ignore}
      -DORIN_COVERAGE_IGNORE=${ignoreHash})
    target_compile_options(${target} PRIVATE ${coverage})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    # The instrumented libraries share a precompiled header made with the
    # coverage flag (the shared one is made without it).
    if(ORIN_FUZZ_COVERAGE AND ORIN_PRECOMPILED_HEADERS AND NOT TARGET orin_fuzz_pch)
      add_library(orin_fuzz_pch STATIC ${PROJECT_BINARY_DIR}/orin_pch.cpp)
      target_link_libraries(orin_fuzz_pch PRIVATE nlohmann_json::nlohmann_json)
      target_compile_options(orin_fuzz_pch PRIVATE ${coverage})
      target_precompile_headers(orin_fuzz_pch PRIVATE ${_orin_pch_headers})
    endif()
    set(instrumented "")
    if(ORIN_FUZZ_COVERAGE)
      set(instrumented ${ARG_INSTRUMENT})
    endif()
    foreach(library ${instrumented})
      get_target_property(flags ${library} COMPILE_OPTIONS)
      if(NOT flags MATCHES "fuzzer-no-link")
        target_compile_options(${library} PRIVATE ${coverage})
        if(ORIN_PRECOMPILED_HEADERS)
          set_target_properties(${library} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM orin_fuzz_pch)
        endif()
      endif()
    endforeach()
    if(ORIN_FUZZ_COVERAGE)
      foreach(file ${ARG_INSTRUMENT_FILES})
        # The directory of the file's library: the nearest with a
        # CMakeLists.txt (orin_library's SUBDIRS have none of their own).
        get_filename_component(fileDir ${file} DIRECTORY)
        while(NOT EXISTS ${fileDir}/CMakeLists.txt AND NOT fileDir STREQUAL PROJECT_SOURCE_DIR)
          get_filename_component(fileDir ${fileDir} DIRECTORY)
        endwhile()
        get_source_file_property(separate ${file} DIRECTORY ${fileDir} ORIN_SEPARATE)
        if(NOT separate)
          message(FATAL_ERROR "fuzz harness ${name}: ${file} is compiled in a batch of its library; "
                              "list it under SEPARATE there for this build")
        endif()
        # Their library's precompiled header is made without the coverage.
        set_source_files_properties(${file} DIRECTORY ${fileDir}
          PROPERTIES COMPILE_OPTIONS "${coverage}" SKIP_PRECOMPILE_HEADERS ON)
      endforeach()
    endif()
    # Each input once; a crash's input goes to the build tree, never beside
    # the seeds. An input may take 10 s and 2 GiB at most (a hang or a
    # runaway allocation is a finding too).
    set(artifacts ${CMAKE_CURRENT_BINARY_DIR}/${name}.artifacts/)
    file(MAKE_DIRECTORY ${artifacts})
    add_test(NAME ${target}
      COMMAND ${target} -runs=0 -timeout=10 -rss_limit_mb=2048 -artifact_prefix=${artifacts} ${inputs})
  else()
    # The seed runner's main, compiled once for all harnesses.
    if(NOT TARGET orin_fuzz_seeds_main)
      add_library(orin_fuzz_seeds_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/fuzz_seeds_main.cpp)
      orin_test_optimisation(orin_fuzz_seeds_main)
    endif()
    target_link_libraries(${target} PRIVATE orin_fuzz_seeds_main)
    add_test(NAME ${target} COMMAND ${target} ${inputs})
  endif()
  _orin_test_pool(pool fuzz)
  set_tests_properties(${target} PROPERTIES LABELS fuzz TIMEOUT 300 RESOURCE_GROUPS ${pool})
  set_property(GLOBAL APPEND PROPERTY ORIN_FUZZ_HARNESSES "${name}|$<TARGET_FILE:${target}>|${seeds}|${regressions}")
endfunction()
