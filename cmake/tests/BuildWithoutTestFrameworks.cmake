# Configures a fresh tree with -DBUILD_TESTING=OFF where GoogleTest, Google
# Benchmark and OpenCV cannot be found, builds its default target with the
# tree's compiler, launcher and flags (so that ccache serves it), and checks
# that it holds the library, the tools and the add-ons and nothing of the
# tests and benchmarks.
#
# The packages are installed on this machine, so their absence is made in
# three ways: find_package of them is disabled (a REQUIRED one stops
# configure), pkg-config sees a copy of its search path without their .pc
# files, and no cache entry, build rule or compiled header of the fresh tree
# may name them (what a find_path, find_library or #include of them left in
# would show).
#
# -D: SOURCE, TREE, FRESH (the fresh tree), WORK (a folder for this script),
# GENERATOR, MAKE_PROGRAM, SETTINGS (the tree's -D arguments, separated by |),
# PRODUCTS (files of TREE that the fresh tree must hold too, separated by |).
cmake_policy(VERSION 3.20)

set(packages GTest GMock benchmark OpenCV)
set(names "gtest|GTest|GTEST|gmock|GMock|GMOCK|benchmark|Benchmark|BENCHMARK|opencv|OpenCV|OPENCV")

function(check_step name status log)
  if(NOT status EQUAL 0)
    file(READ ${log} output)
    message(FATAL_ERROR "${name} failed (${status}):\n${output}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK} ${FRESH})
set(pc_folder ${WORK}/pkgconfig)
set(log ${WORK}/step.log)
file(MAKE_DIRECTORY ${pc_folder})

# pkg-config's search path, every .pc file but theirs linked into one folder.
find_program(PKG_CONFIG pkg-config REQUIRED)
execute_process(COMMAND ${PKG_CONFIG} --variable pc_path pkg-config
  OUTPUT_VARIABLE pc_path OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT pc_path)
  message(FATAL_ERROR "${PKG_CONFIG} names no search path (pc_path)")
endif()
if(DEFINED ENV{PKG_CONFIG_LIBDIR})
  set(pc_path "$ENV{PKG_CONFIG_LIBDIR}")
endif()
if(DEFINED ENV{PKG_CONFIG_PATH})
  set(pc_path "$ENV{PKG_CONFIG_PATH}:${pc_path}")
endif()
string(REPLACE ":" ";" pc_path "${pc_path}")
foreach(folder IN LISTS pc_path)
  file(GLOB pc_files ${folder}/*.pc)
  foreach(pc_file IN LISTS pc_files)
    get_filename_component(name ${pc_file} NAME)
    if(NOT name MATCHES "^(${names})" AND NOT EXISTS ${pc_folder}/${name})
      file(CREATE_LINK ${pc_file} ${pc_folder}/${name} SYMBOLIC)
    endif()
  endforeach()
endforeach()
set(environment ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH PKG_CONFIG_LIBDIR=${pc_folder})

string(REPLACE "|" ";" settings "${SETTINGS}")
set(disabled)
foreach(package IN LISTS packages)
  list(APPEND disabled -DCMAKE_DISABLE_FIND_PACKAGE_${package}=ON)
endforeach()
execute_process(COMMAND ${environment} ${CMAKE_COMMAND} -S ${SOURCE} -B ${FRESH} -G ${GENERATOR}
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} ${settings} ${disabled} -DBUILD_TESTING=OFF
  RESULT_VARIABLE status OUTPUT_FILE ${log} ERROR_FILE ${log})
check_step("configure with -DBUILD_TESTING=OFF" "${status}" ${log})
execute_process(COMMAND ${environment} ${CMAKE_COMMAND} --build ${FRESH}
  RESULT_VARIABLE status OUTPUT_FILE ${log} ERROR_FILE ${log})
check_step("build" "${status}" ${log})

set(failures)
string(REPLACE "|" ";" products "${PRODUCTS}")
foreach(product IN LISTS products)
  file(RELATIVE_PATH product ${TREE} ${product})
  if(NOT EXISTS ${FRESH}/${product})
    string(APPEND failures "\n  not built: ${product}")
  endif()
endforeach()

# No test or benchmark program, nothing of a tests/ or bench/ folder, no test for ctest.
file(GLOB_RECURSE built LIST_DIRECTORIES false RELATIVE ${FRESH} ${FRESH}/*)
list(FILTER built INCLUDE REGEX "(^|/)(tests|bench)/|_tests(_gpu|_concurrency)?$|_bench$")
foreach(file IN LISTS built)
  string(APPEND failures "\n  built: ${file}")
endforeach()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${FRESH} -N
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT output MATCHES "Total Tests: 0")
  string(APPEND failures "\n  ctest lists tests:\n${output}")
endif()

# Nothing of the hidden packages was looked for (a cache entry other than the
# switches above), put on a command line or included.
file(STRINGS ${FRESH}/CMakeCache.txt cache_entries REGEX "^[^/#].*(${names})")
list(FILTER cache_entries EXCLUDE REGEX "^CMAKE_DISABLE_FIND_PACKAGE_")
if(GENERATOR MATCHES "Ninja")
  set(deps ${WORK}/deps.txt)
  execute_process(COMMAND ${MAKE_PROGRAM} -C ${FRESH} -t deps
    RESULT_VARIABLE status OUTPUT_FILE ${deps} ERROR_FILE ${log})
  check_step("${MAKE_PROGRAM} -t deps" "${status}" ${log})
  set(rule_files ${FRESH}/build.ninja)
else()
  file(GLOB_RECURSE deps ${FRESH}/*.d)
  file(GLOB_RECURSE rule_files ${FRESH}/flags.make ${FRESH}/link.txt)
endif()
set(headers)
foreach(file IN LISTS deps)
  file(STRINGS ${file} lines REGEX "/(${names})")
  list(APPEND headers ${lines})
endforeach()
set(rules)
foreach(file IN LISTS rule_files)
  file(STRINGS ${file} lines REGEX "${names}")
  list(APPEND rules ${lines})
endforeach()
foreach(kind cache_entries headers rules)
  foreach(line IN LISTS ${kind})
    string(APPEND failures "\n  ${kind}: ${line}")
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "the tree configured with -DBUILD_TESTING=OFF:${failures}")
endif()
file(REMOVE_RECURSE ${WORK} ${FRESH})
