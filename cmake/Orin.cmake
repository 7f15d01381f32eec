# Project-wide compile settings and helpers for libraries and tests.

add_compile_options(-Wall -Wextra)
# GCC 12 reports out-of-bounds accesses and overflows inside libstdc++'s
# own string concatenation at -O2 (known false positives of that release).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-array-bounds -Wno-stringop-overflow)
endif()
if(ORIN_WERROR)
  add_compile_options(-Werror)
endif()

if(ORIN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The headers nearly every source parses (the JSON value type above all),
# compiled once per target: parsing them dominates the build otherwise.
function(orin_precompile target)
  if(ORIN_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE
      <nlohmann/json.hpp> <functional> <map> <memory> <mutex> <optional> <string>
      <string_view> <vector> ${ARGN})
  endif()
endfunction()

# orin_library(<name> [SUBDIRS ...] [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...])
# One static library per source directory, made of the directory's .cpp
# files, those of the SUBDIRS that belong to it, and any SOURCES given;
# headers are included from the repository root ("platform/foundation/run_loop.h").
function(orin_library name)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(dir ${ARG_SUBDIRS})
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${more})
  endforeach()
  if(NOT sources AND NOT ARG_SOURCES)
    message(STATUS "orin: library ${name} has no sources yet; skipped")
    return()
  endif()
  add_library(${name} STATIC ${sources} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  orin_precompile(${name})
endfunction()

# orin_test(<name> [SOURCES ...] DEPS ... [ENVIRONMENT ...])
# One test executable per tested directory, made of its *_test.cpp files
# unless SOURCES are given; every TEST becomes its own CTest case
# (discovered when CTest runs, so building stays fast).
function(orin_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ENVIRONMENT;LABELS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  if(NOT ARG_SOURCES)
    message(STATUS "orin: test ${name} has no sources yet; skipped")
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} orin_test_support GTest::gtest GTest::gmock)
  orin_precompile(${name} <gtest/gtest.h>)
  set(props "")
  if(ARG_ENVIRONMENT)
    set(props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    TEST_PREFIX "${name}."
    PROPERTIES TIMEOUT 120 ${props})
endfunction()
