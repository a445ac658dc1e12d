# Warnings for the project's own targets; third-party headers come in as system includes.
function(murivo_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  endif()
endfunction()

# add_unit_test(NAME SOURCES src... LIBS lib... [LABELS label...])
# One Qt Test executable, registered with CTest under its own name. It leaves the desktop session it is
# started from before main() and works in a home of its own (murivo_test_environment,
# tests/support/TestEnvironment.h).
function(add_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test murivo_test_environment ${ARG_LIBS})
  murivo_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  # The user's home is looked at before the first test and after the last (tests/CMakeLists.txt).
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED user_home
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;MURIVO_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
