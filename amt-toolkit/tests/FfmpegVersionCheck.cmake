# Configure leaves out the stand-in where libavformat cannot serve it, in one
# warning naming the version found (or that none was found), the reason for
# that version and Debian's packages of a suitable one; with
# KESTRUNE_REQUIRE_MEDIA_TOOLKIT on, the same text fails configure. This
# machine's libavformat configures either way.
#   cmake -DKESTRUNE_CMAKE_DIR=... -DFIXTURES=... -DWORK=... -DGENERATOR=... -DMAKE_PROGRAM=...
#     -P FfmpegVersionCheck.cmake
cmake_policy(VERSION 3.20)
function(configure_against description required result output)
  file(REMOVE_RECURSE ${WORK})
  set(environment)
  if(description)
    # Only the fixture's folder, so that this machine's FFmpeg is not seen.
    set(folder ${FIXTURES}/${description})
    if(description STREQUAL "none")
      set(folder ${WORK}-empty)
      file(MAKE_DIRECTORY ${folder})
    endif()
    set(environment ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH "PKG_CONFIG_LIBDIR=${folder}")
  endif()
  # The tree's own generator: a machine may have Ninja and no make.
  execute_process(COMMAND ${environment} ${CMAKE_COMMAND} -S ${FIXTURES} -B ${WORK}
      -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
      -DKESTRUNE_CMAKE_DIR=${KESTRUNE_CMAKE_DIR} -DKESTRUNE_REQUIRE_MEDIA_TOOLKIT=${required}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REMOVE_RECURSE ${WORK} ${WORK}-empty)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${out}${err}")
  set(${result} ${status} PARENT_SCOPE)
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

set(taken "it takes libavformat 59.27 up to, not including, 60")
set(packages "Debian 12's libavcodec-dev, libavformat-dev, libavutil-dev and libswscale-dev (FFmpeg 5.1) bring a suitable one.")
set(newer "the MXF muxer's write step, which libavformat 60 and later no longer keep in their public AVOutputFormat")
set(older "the channel-layout interface of FFmpeg 5.1 (libavformat 59.27), which older releases lack")
set(none "cannot be built: pkg-config found no libavformat. It takes libavformat 59.27 up to, not including, 60")

# description | the text that names what was found | the reason for it
set(cases
  "libavformat-61.7|cannot be built with libavformat 61.7.103: ${taken}|${newer}"
  "libavformat-60.3|cannot be built with libavformat 60.3.100: ${taken}|${newer}"
  "libavformat-59.16|cannot be built with libavformat 59.16.100: ${taken}|${older}"
  "libavformat-58.76|cannot be built with libavformat 58.76.100: ${taken}|${older}"
  "none|${none}|${none}")

set(failed FALSE)
function(complain what status text)
  message(SEND_ERROR "${what}: configure answered ${status}:\n${text}")
  set(failed TRUE PARENT_SCOPE)
endfunction()

foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 description)
  list(GET case 1 found)
  list(GET case 2 reason)

  configure_against(${description} OFF status text)
  string(FIND "${text}" "${found}" at_found)
  string(FIND "${text}" "${reason}" at_reason)
  string(FIND "${text}" "${packages}" at_packages)
  string(FIND "${text}" "media toolkit stand-in: FALSE" at_left_out)
  string(REGEX MATCHALL "CMake Warning" warnings "${text}")
  list(LENGTH warnings warnings)
  if(NOT status EQUAL 0 OR at_found EQUAL -1 OR at_reason EQUAL -1 OR at_packages EQUAL -1 OR
     at_left_out EQUAL -1 OR NOT warnings EQUAL 1)
    complain("${description}, the stand-in optional" "${status}" "${text}")
  endif()

  configure_against(${description} ON status text)
  string(FIND "${text}" "CMake Error" at_error)
  string(FIND "${text}" "${found}" at_found)
  string(FIND "${text}" "${reason}" at_reason)
  if(status EQUAL 0 OR at_error EQUAL -1 OR at_found EQUAL -1 OR at_reason EQUAL -1)
    complain("${description}, the stand-in required" "${status}" "${text}")
  endif()
endforeach()

configure_against("" OFF status text)
if(NOT status EQUAL 0)
  complain("this machine's libavformat" "${status}" "${text}")
endif()
if(failed)
  message(FATAL_ERROR "the FFmpeg check took or refused the wrong libavformat")
endif()
