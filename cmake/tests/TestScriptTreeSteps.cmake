# Runs scripts/test's own configure and test steps (scripts/tree-steps.sh) on a
# tree configured as the README's build without tests once was: configured
# only, with -DBUILD_TESTING=OFF. Its test step must fail, as it finds no test,
# and its configure must turn the tests on in that tree's cache, with the
# installed-host test that the README's road runs among them.
#
# -D: SOURCE, WORK (a folder for this script), SETTINGS (the tree's -D
# arguments, separated by |).
cmake_policy(VERSION 3.20)

find_program(BASH bash REQUIRED)
set(steps ${SOURCE}/scripts/tree-steps.sh)
set(tree ${WORK}/tree)
set(log ${WORK}/step.log)
string(REPLACE "|" ";" settings "${SETTINGS}")

function(check_step name status)
  if(NOT status EQUAL 0)
    file(READ ${log} output)
    message(FATAL_ERROR "${name} failed (${status}):\n${output}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${tree} -G Ninja ${settings} -DBUILD_TESTING=OFF
  RESULT_VARIABLE status OUTPUT_FILE ${log} ERROR_FILE ${log})
check_step("configure with -DBUILD_TESTING=OFF" "${status}")

set(failures)
execute_process(COMMAND ${BASH} -c [[. "$1" && run_tree_tests "$2"]] steps ${steps} ${tree}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0 OR NOT output MATCHES "No tests were found")
  string(APPEND failures "\n  the test step passed a tree without tests (${status}):\n${output}")
endif()

execute_process(COMMAND ${BASH} -c [[. "$1" && configure_tree "${@:2}"]] steps ${steps} ${SOURCE} ${tree}
    ${settings}
  RESULT_VARIABLE status OUTPUT_FILE ${log} ERROR_FILE ${log})
check_step("the configure step" "${status}")
file(STRINGS ${tree}/CMakeCache.txt switch REGEX "^BUILD_TESTING:")
if(NOT switch STREQUAL "BUILD_TESTING:BOOL=ON")
  string(APPEND failures "\n  the configure step left ${switch}")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${tree} -N -R "^kestrune_installed_host$"
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT output MATCHES "Total Tests: 1")
  string(APPEND failures "\n  after the configure step ctest lists:\n${output}")
endif()

if(failures)
  message(FATAL_ERROR "scripts/test's steps on a tree configured without tests:${failures}")
endif()
file(REMOVE_RECURSE ${WORK})
