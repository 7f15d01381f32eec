# cmake -DCHECK=<NoIncludesOf.cmake> -DFIXTURE=<dir> -P no_includes_of_test.cmake
# The include check on a fixture whose headers and sources reach the layers
# above: it fails, naming each file, line and include, and nothing else.
cmake_minimum_required(VERSION 3.20)

execute_process(
  COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} -DDIRS=readers -DFORBIDDEN=app/,checkout/ -P ${CHECK}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)

if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a fixture that includes app/ and checkout/:\n${out}")
endif()
set(expected
  "readers/facade/asks_the_app.cpp:4: includes \"checkout/select_pos_view_controller.h\""
  "readers/facade/asks_the_app.h:6: includes \"app/widgets/nv_navigation_controller.h\"")
foreach(line IN LISTS expected)
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check does not say\n  ${line}\nIt said:\n${out}")
  endif()
endforeach()
foreach(unwanted "keeps_below" "commented_out" "2 include(s)")
  string(FIND "${out}" "${unwanted}" at)
  if(unwanted STREQUAL "2 include(s)")
    if(at EQUAL -1)
      message(FATAL_ERROR "the check does not count two includes:\n${out}")
    endif()
  elseif(NOT at EQUAL -1)
    message(FATAL_ERROR "the check names ${unwanted}:\n${out}")
  endif()
endforeach()
