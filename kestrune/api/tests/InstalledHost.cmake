# Installs the tree into a fresh prefix and checks what a host gets there:
# exactly the library, its headers, its CMake package and kestrune.pc; the
# library's dynamic symbols, against exported-symbols.txt; that every function
# the installed headers declare links from a host; and two hosts, one built
# through find_package(Kestrune) and one with the pkg-config line, each
# decoding a writer frame as the decode tool does; a host whose decoder
# outlives main; a host with a BasicLogger of its own, and that the library
# binds its calls to its own functions inside it. The hosts take the tree's
# compiler and flags.
#
# -D: TREE, WORK, HOST_SOURCE, GENERATOR, MAKE_PROGRAM, CXX_COMPILER,
# BUILD_TYPE, CXX_FLAGS, CONFIG_FLAGS (those of the build type), LINKER_FLAGS, FRAME_WRITER, DECODE, INCLUDEDIR,
# LIBDIR, HEADERS (the exported headers, separated by |), VERSION, SOVERSION,
# EXPORTED_SYMBOLS (the list of the library's dynamic symbols).
# With KESTRUNE_INSTALLED_PREFIX set in the environment, the prefix is the one
# it names, installed beforehand, and the tree is not installed.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/HeaderDeclarations.cmake)

function(run_step name)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name} failed (${status}):\n${output}")
  endif()
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(DEFINED ENV{KESTRUNE_INSTALLED_PREFIX})
  set(prefix $ENV{KESTRUNE_INSTALLED_PREFIX})
else()
  set(prefix ${WORK}/prefix)
  run_step("cmake --install" ${CMAKE_COMMAND} --install ${TREE} --prefix ${prefix})
endif()

# Exactly the library, its headers, its package and kestrune.pc.
set(package ${LIBDIR}/cmake/Kestrune)
string(TOLOWER "${BUILD_TYPE}" config)
string(TOUPPER "${BUILD_TYPE}" config_upper)
set(expected
  ${LIBDIR}/libkestrune.so ${LIBDIR}/libkestrune.so.${SOVERSION}
  ${LIBDIR}/libkestrune.so.${VERSION}
  ${package}/KestruneConfig.cmake ${package}/KestruneConfigVersion.cmake
  ${package}/KestruneTargets.cmake ${package}/KestruneTargets-${config}.cmake
  ${LIBDIR}/pkgconfig/kestrune.pc)
string(REPLACE "|" ";" headers "${HEADERS}")
foreach(header IN LISTS headers)
  list(APPEND expected ${INCLUDEDIR}/kestrune/${header})
endforeach()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  string(REPLACE ";" "\n  " installed_lines "${installed}")
  string(REPLACE ";" "\n  " expected_lines "${expected}")
  message(FATAL_ERROR "installed:\n  ${installed_lines}\nexpected:\n  ${expected_lines}")
endif()
file(READ_SYMLINK ${prefix}/${LIBDIR}/libkestrune.so link)
file(READ_SYMLINK ${prefix}/${LIBDIR}/libkestrune.so.${SOVERSION} soname_link)
if(NOT link STREQUAL "libkestrune.so.${SOVERSION}" OR
   NOT soname_link STREQUAL "libkestrune.so.${VERSION}")
  message(FATAL_ERROR "links: libkestrune.so -> ${link}, libkestrune.so.${SOVERSION} -> ${soname_link}")
endif()
find_program(READELF readelf REQUIRED)
run_step("readelf" ${READELF} -d ${prefix}/${LIBDIR}/libkestrune.so.${VERSION})
if(NOT step_output MATCHES "Library soname: \\[libkestrune\\.so\\.${SOVERSION}\\]")
  message(FATAL_ERROR "the library's soname is not libkestrune.so.${SOVERSION}:\n${step_output}")
endif()
# The dynamic symbols are the exported interface's alone: nothing of boost,
# ACE or the standard library that a host may carry in copies of its own.
find_program(NM nm REQUIRED)
run_step("nm" ${NM} -DC --defined-only ${prefix}/${LIBDIR}/libkestrune.so.${VERSION})
string(REGEX REPLACE "(^|\n)[0-9a-f]* [A-Za-z] " "\\1" exported "${step_output}")
string(REPLACE ";" "\\;" exported "${exported}")
string(REGEX REPLACE "\n$" "" exported "${exported}")
string(REPLACE "\n" ";" exported "${exported}")
list(SORT exported)
list(JOIN exported "\n" exported_text)
file(WRITE ${WORK}/exported-symbols.txt "${exported_text}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files --ignore-eol ${EXPORTED_SYMBOLS}
  ${WORK}/exported-symbols.txt RESULT_VARIABLE symbols_differ)
if(symbols_differ)
  find_program(DIFF diff)
  set(difference "")
  if(DIFF)
    execute_process(COMMAND ${DIFF} -u ${EXPORTED_SYMBOLS} ${WORK}/exported-symbols.txt
      OUTPUT_VARIABLE difference)
    string(REPLACE "\n" "\n  " difference "  ${difference}")
  endif()
  message(FATAL_ERROR "the library's dynamic symbols are not those of ${EXPORTED_SYMBOLS} "
    "(+ exported, not listed; - listed, not exported). A deliberate change of the "
    "interface updates the list with ${WORK}/exported-symbols.txt.\n${difference}")
endif()
# The library's own dependencies are no requirement of a host.
file(READ ${prefix}/${package}/KestruneTargets.cmake targets)
if(targets MATCHES "INTERFACE_LINK_LIBRARIES")
  message(FATAL_ERROR "the package passes link requirements on to a host:\n${targets}")
endif()

# The host sees the prefix only.
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
string(REPLACE ";" " " cxx_flags "${cxx_flags} -Werror")
run_step("host configure" ${CMAKE_COMMAND} -S ${HOST_SOURCE} -B ${WORK}/host -G ${GENERATOR}
  -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE} "-DCMAKE_CXX_FLAGS=${cxx_flags}"
  "-DCMAKE_CXX_FLAGS_${config_upper}=${CONFIG_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}" -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run_step("host build" ${CMAKE_COMMAND} --build ${WORK}/host)

# Every function an installed header declares for a host is one that
# host_links.cpp calls, and so links: a declaration of the headers that the
# program does not call fails here, one that it calls and the library does
# not export failed its link.
file(GLOB_RECURSE installed_headers ${prefix}/${INCLUDEDIR}/kestrune/*.h)
set(declared "")
foreach(header IN LISTS installed_headers)
  kestrune_declared_functions(${header} entries)
  list(APPEND declared ${entries})
endforeach()
file(READ ${WORK}/host/host_links_objects.txt link_objects)
run_step("nm of host_links" ${NM} -C ${link_objects})
string(REGEX MATCHALL "(^|\n) *[0-9a-f]* [UWTV] [^\n]*" named "${step_output}")
set(called "")
foreach(line IN LISTS named)
  string(REGEX REPLACE "^\n? *[0-9a-f]* [UWTV] " "" symbol "${line}")
  list(APPEND called "${symbol}")
endforeach()
list(REMOVE_DUPLICATES called)
kestrune_symbol_entries("${called}" called)
set(not_called "")
foreach(entry IN LISTS declared)
  list(FIND called "${entry}" at)
  if(at LESS 0)
    list(APPEND not_called "${entry}")
  else()
    list(REMOVE_AT called ${at})
  endif()
endforeach()
if(not_called)
  string(REPLACE ";" "\n  " not_called "${not_called}")
  message(FATAL_ERROR "the installed headers declare, and ${HOST_SOURCE}/host_links.cpp "
    "does not call (name/parameters, c for const):\n  ${not_called}")
endif()

# The README's line for a host without CMake.
find_program(PKG_CONFIG pkg-config REQUIRED)
run_step("pkg-config" ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig
  ${PKG_CONFIG} --cflags --libs kestrune)
string(STRIP "${step_output}" pkg_config_flags)
if(NOT pkg_config_flags MATCHES "^-I[^ ]*/include/kestrune -L[^ ]*/${LIBDIR} -lkestrune$")
  message(FATAL_ERROR "pkg-config gives more or other than the include folder and -lkestrune: "
    "${pkg_config_flags}")
endif()
separate_arguments(pkg_config_flags UNIX_COMMAND "${pkg_config_flags}")
separate_arguments(config_flags UNIX_COMMAND "${CONFIG_FLAGS}")
separate_arguments(linker_flags UNIX_COMMAND "${LINKER_FLAGS}")
separate_arguments(host_flags UNIX_COMMAND "${cxx_flags}")
file(MAKE_DIRECTORY ${WORK}/pkg-config-host)
run_step("pkg-config host build" ${CXX_COMPILER} ${host_flags} ${config_flags} ${linker_flags}
  -o ${WORK}/pkg-config-host/kestrune_host ${HOST_SOURCE}/host.cpp ${pkg_config_flags})

run_step("frame writer" ${FRAME_WRITER} --scene bars --width 320 --height 180
  -o ${WORK}/bars.oxel)
run_step("decode tool" ${DECODE} --encoding logk --color-space native --threads 2
  -o ${WORK} ${WORK}/bars.oxel)

# A little-endian unsigned number of `bytes` bytes at `offset`.
function(read_number file offset bytes out)
  math(EXPR offset "${offset}")
  file(READ ${file} hex OFFSET ${offset} LIMIT ${bytes} HEX)
  set(value 0)
  math(EXPR last "${bytes} - 1")
  foreach(i RANGE ${last} 0 -1)
    math(EXPR at "2 * ${i}")
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR value "(${value} << 8) + 0x${byte}")
  endforeach()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# Value `index` of a tag of the classic little-endian TIFF's first directory.
function(tiff_value file tag index out)
  read_number(${file} 4 4 directory)
  read_number(${file} ${directory} 2 entries)
  foreach(entry RANGE 1 ${entries})
    math(EXPR at "${directory} + 2 + 12 * (${entry} - 1)")
    read_number(${file} ${at} 2 entry_tag)
    if(entry_tag EQUAL tag)
      read_number(${file} "${at} + 2" 2 type)
      read_number(${file} "${at} + 4" 4 count)
      if(type EQUAL 3)
        set(size 2)
      else()
        set(size 4)
      endif()
      math(EXPR values "${at} + 8")
      math(EXPR total "${count} * ${size}")
      if(total GREATER 4)
        read_number(${file} ${values} 4 values)
      endif()
      read_number(${file} "${values} + ${index} * ${size}" ${size} value)
      set(${out} ${value} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${file} has no TIFF tag ${tag}")
endfunction()

set(tiff ${WORK}/bars.tif)
file(READ ${tiff} magic LIMIT 4 HEX)
if(NOT magic STREQUAL "49492a00")
  message(FATAL_ERROR "${tiff} is no little-endian classic TIFF (${magic})")
endif()
tiff_value(${tiff} 256 0 width)
tiff_value(${tiff} 257 0 height)
tiff_value(${tiff} 278 0 rows_per_strip)
# 320 x 180 over 1.4 (32/45 of each side).
if(NOT width EQUAL 227 OR NOT height EQUAL 128)
  message(FATAL_ERROR "the decode tool made ${width} x ${height}, not 227 x 128")
endif()

# The middle of the yellow, red and blue bars, and the first and last pixels.
set(pixels 64 42  64 156  64 184  0 0  127 226)

# The size and the pixels that `host` printed in `output` are the decode tool's.
function(check_decoded host output)
  string(REGEX MATCHALL "(version|size|pixel) [^\n]*\n" host_output "${output}")
  string(CONCAT host_output ${host_output})
  if(NOT host_output MATCHES "size ([0-9]+) x ([0-9]+)")
    message(FATAL_ERROR "${host} printed no size:\n${host_output}")
  endif()
  if(NOT CMAKE_MATCH_1 EQUAL width OR NOT CMAKE_MATCH_2 EQUAL height)
    message(FATAL_ERROR "${host} decoded ${CMAKE_MATCH_1} x ${CMAKE_MATCH_2}, the tool ${width} x ${height}")
  endif()
  list(LENGTH pixels count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET pixels ${i} row)
    list(GET pixels ${j} column)
    math(EXPR strip "${row} / ${rows_per_strip}")
    tiff_value(${tiff} 273 ${strip} strip_offset)
    math(EXPR at "${strip_offset} + ((${row} % ${rows_per_strip}) * ${width} + ${column}) * 6")
    read_number(${tiff} ${at} 2 red)
    read_number(${tiff} "${at} + 2" 2 green)
    read_number(${tiff} "${at} + 4" 2 blue)
    if(NOT host_output MATCHES "pixel ${row} ${column}: ${red} ${green} ${blue}\n")
      message(FATAL_ERROR "at row ${row}, column ${column} the tool has ${red} ${green} ${blue}; ${host} printed:\n${host_output}")
    endif()
  endforeach()
  message(STATUS "${host}:\n${host_output}")
endfunction()

foreach(host ${WORK}/host/kestrune_host ${WORK}/pkg-config-host/kestrune_host)
  # The pkg-config host finds the library as the README says, by the loader's path.
  run_step("host ${host}" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR}
    ${host} ${WORK}/bars.oxel ${pixels})
  # The host switched the library's log lines on, after its decoder's set-up,
  # and added an output of its own, which writes them too.
  if(NOT step_output MATCHES "\n[0-9.]+ [0-9:]+ (ERR|WAR|MSG|DBG): ")
    message(FATAL_ERROR "the output of ${host} has no log line of the library:\n${step_output}")
  endif()
  if(NOT step_output MATCHES "host output: [0-9.]+ [0-9:]+ (ERR|WAR|MSG|DBG): ")
    message(FATAL_ERROR "the host's own log output of ${host} wrote nothing:\n${step_output}")
  endif()
  check_decoded(${host} "${step_output}")
endforeach()

# A decoder that outlives main, kept at namespace scope or deleted by a static
# object's destructor: the process ends with 0 and its buffered output whole.
foreach(habit namespace static-owner)
  run_step("lasting host (${habit})" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR}
    ${WORK}/host/kestrune_lasting_host ${habit} ${WORK}/bars.oxel ${pixels})
  check_decoded("lasting host (${habit})" "${step_output}")
endforeach()

# A host's own BasicLogger takes none of the library's calls: the library's
# calls to its own functions are bound inside it, and none goes through a
# slot that the loader fills.
run_step("namesake host" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR}
  ${WORK}/host/kestrune_namesake_host ${WORK}/bars.oxel ${pixels})
check_decoded("namesake host" "${step_output}")
if(NOT step_output MATCHES "own instance calls 1\n")
  message(FATAL_ERROR "the namesake host's own BasicLogger::instance() took calls of the "
    "library:\n${step_output}")
endif()
run_step("readelf -r" ${READELF} -rW ${prefix}/${LIBDIR}/libkestrune.so.${VERSION})
string(REGEX MATCHALL "JUMP_SLOT +0*[1-9a-f][0-9a-f]* [^\n]*" own_slots "${step_output}")
if(own_slots)
  string(REPLACE ";" "\n  " own_slots "${own_slots}")
  message(FATAL_ERROR "the library calls functions of its own through the loader's slots:\n  ${own_slots}")
endif()
