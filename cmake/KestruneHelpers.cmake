# Shared build helpers.

function(kestrune_add_subdirectory_if_present dir)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_BINARY_DIR}/${dir})
  endif()
endfunction()

# True when ordinary (non-fuzz) tests are built in this tree.
function(kestrune_tests_enabled out)
  if(KESTRUNE_FUZZ OR NOT BUILD_TESTING)
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# True when the benchmarks are built: with the tests, outside the sanitizer trees.
function(kestrune_benchmarks_enabled out)
  kestrune_tests_enabled(tests_enabled)
  if(tests_enabled AND KESTRUNE_BENCH AND NOT KESTRUNE_SANITIZE)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# True when the test support libraries (fixtures, recording stand-ins) are
# built: for the tests and benchmarks, and for the fuzz targets that use them.
function(kestrune_test_support_enabled out)
  kestrune_tests_enabled(tests_enabled)
  if(tests_enabled OR KESTRUNE_FUZZ)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# kestrune_add_tests(NAME <name> DIR <tests dir> [LIBS ...] [LABELS ...] [DEFINITIONS ...]
#                    [EXCLUDE <file name> ...])
#
# Every *_test.cpp in DIR but those named in EXCLUDE becomes part of the executable <name>; files named
# *_concurrency_test.cpp go into <name>_concurrency instead, labelled
# "concurrency", which is the only executable the ThreadSanitizer tree builds;
# files named *_gpu_test.cpp go into <name>_gpu, labelled "gpu".
function(kestrune_add_tests)
  cmake_parse_arguments(T "" "NAME;DIR" "LIBS;LABELS;DEFINITIONS;EXCLUDE" ${ARGN})
  kestrune_tests_enabled(enabled)
  if(NOT enabled)
    return()
  endif()
  file(GLOB all_sources CONFIGURE_DEPENDS ${T_DIR}/*_test.cpp)
  foreach(excluded IN LISTS T_EXCLUDE)
    list(REMOVE_ITEM all_sources ${T_DIR}/${excluded})
  endforeach()
  file(GLOB concurrency_sources CONFIGURE_DEPENDS ${T_DIR}/*_concurrency_test.cpp)
  file(GLOB gpu_sources CONFIGURE_DEPENDS ${T_DIR}/*_gpu_test.cpp)
  set(plain_sources ${all_sources})
  if(concurrency_sources OR gpu_sources)
    list(REMOVE_ITEM plain_sources ${concurrency_sources} ${gpu_sources})
  endif()

  set(targets)
  if(plain_sources AND NOT KESTRUNE_TEST_SCOPE STREQUAL "concurrency")
    add_executable(${T_NAME} ${plain_sources})
    list(APPEND targets ${T_NAME})
    set(labels_${T_NAME} ${T_LABELS})
  endif()
  if(gpu_sources AND NOT KESTRUNE_TEST_SCOPE STREQUAL "concurrency")
    add_executable(${T_NAME}_gpu ${gpu_sources})
    list(APPEND targets ${T_NAME}_gpu)
    set(labels_${T_NAME}_gpu ${T_LABELS} gpu)
    # Under the sanitizers llvmpipe draws in the calling thread: the leak
    # checker's stop of every thread at exit races the driver's own teardown
    # of its drawing threads.
    if(KESTRUNE_SANITIZE)
      set(environment_${T_NAME}_gpu LP_NUM_THREADS=0)
    endif()
  endif()
  if(concurrency_sources)
    add_executable(${T_NAME}_concurrency ${concurrency_sources})
    list(APPEND targets ${T_NAME}_concurrency)
    set(labels_${T_NAME}_concurrency ${T_LABELS} concurrency)
    add_dependencies(concurrency_tests ${T_NAME}_concurrency)
  endif()
  foreach(target IN LISTS targets)
    target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    target_compile_definitions(${target} PRIVATE ${T_DEFINITIONS}
      KESTRUNE_TEST_DATA_DIR="${T_DIR}/data")
    set(properties LABELS "${labels_${target}}")
    if(environment_${target})
      list(APPEND properties ENVIRONMENT "${environment_${target}}")
    endif()
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ${properties})
  endforeach()
endfunction()

# Source files of a component: every .cpp below DIR except its tests/ folders.
function(kestrune_glob_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER found EXCLUDE REGEX "/tests/")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# kestrune_add_fuzzer(NAME <name>_fuzzer SOURCES ... [LIBS ...])
# A libFuzzer target (fuzz tree only). scripts/test runs it over the seed corpus
# fuzz/<component>/corpus/<name without _fuzzer>/ and then for a bounded time.
function(kestrune_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT KESTRUNE_FUZZ)
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  # Helpers the targets share live in fuzz/support/.
  target_include_directories(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${F_NAME})
endfunction()

# Adds every sub-folder of the current source folder that has a CMakeLists.txt.
function(kestrune_add_child_directories)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# kestrune_add_benchmark(NAME <name> SOURCES ... [LIBS ...] [OWN_MAIN])
# A Google Benchmark program (release tree only). Sources end in _bench.cpp.
# Without OWN_MAIN it links benchmark_main.
function(kestrune_add_benchmark)
  cmake_parse_arguments(B "OWN_MAIN" "NAME" "SOURCES;LIBS" ${ARGN})
  foreach(source IN LISTS B_SOURCES)
    if(NOT source MATCHES "_bench\\.cpp$")
      message(FATAL_ERROR "kestrune_add_benchmark(${B_NAME}): ${source} does not end in _bench.cpp")
    endif()
  endforeach()
  add_executable(${B_NAME} ${B_SOURCES})
  target_include_directories(${B_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  set(main benchmark::benchmark_main)
  if(B_OWN_MAIN)
    set(main)
  endif()
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark ${main})
endfunction()
