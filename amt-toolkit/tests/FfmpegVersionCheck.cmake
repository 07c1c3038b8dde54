# Configure leaves out the stand-in where libavformat cannot serve it, in one
# warning naming the version found (or that none was found), the reason for
# that version and what to install (Debian 12's packages, or, past FFmpeg 5,
# that such a release has none); with KESTRUNE_REQUIRE_MEDIA_TOOLKIT on, the
# same text fails configure. This machine's libavformat configures either way.
# A tree configured again judges the libavformat found then, both ways, and
# links the FFmpeg found then.
#   cmake -DKESTRUNE_CMAKE_DIR=... -DFIXTURES=... -DWORK=... -DGENERATOR=... -DMAKE_PROGRAM=...
#     -P FfmpegVersionCheck.cmake
cmake_policy(VERSION 3.20)
set(tree ${WORK}/tree)

# Configures the tree as it stands with pkg-config searching only `folder`
# (this machine's own search path when it is empty).
function(configure_tree folder required result output)
  set(environment)
  if(folder)
    set(environment ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH "PKG_CONFIG_LIBDIR=${folder}")
  endif()
  # The tree's own generator: a machine may have Ninja and no make.
  execute_process(COMMAND ${environment} ${CMAKE_COMMAND} -S ${FIXTURES} -B ${tree}
      -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
      -DKESTRUNE_CMAKE_DIR=${KESTRUNE_CMAKE_DIR} -DKESTRUNE_REQUIRE_MEDIA_TOOLKIT=${required}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${out}${err}")
  set(${result} ${status} PARENT_SCOPE)
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

# The pkg-config folder of a description: a fixture's, an empty one for
# "none", or two copies of FFmpeg 5.1 in other places, each with a library.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/none)
set(folder_none ${WORK}/none)
foreach(copy a b)
  set(folder_ffmpeg-5.1-${copy} ${WORK}/ffmpeg-5.1-${copy})
  file(COPY ${FIXTURES}/ffmpeg-5.1/ DESTINATION ${folder_ffmpeg-5.1-${copy}})
  file(MAKE_DIRECTORY ${folder_ffmpeg-5.1-${copy}}/lib)
  file(TOUCH ${folder_ffmpeg-5.1-${copy}}/lib/libavformat.so)
endforeach()
foreach(description libavformat-61.7 libavformat-60.3 libavformat-59.16 libavformat-58.76)
  set(folder_${description} ${FIXTURES}/${description})
endforeach()

set(taken "it takes libavformat 59.27 up to, not including, 60")
set(packages "Debian 12's libavcodec-dev, libavformat-dev, libavutil-dev and libswscale-dev (FFmpeg 5.1) bring a suitable one.")
set(no_release "The stand-in needs FFmpeg 5.x, which a release with FFmpeg 6 or later, such as Debian 13 (FFmpeg 7.1), does not ship.")
set(left_out "Configure leaves out the stand-in with its tests, benchmark and fuzz target. Castrel is built; of its tests, the node and export tests (CastrelNode_test.cpp, CastrelExport_test.cpp), which run Mordane with the stand-in, are left out, and so is its benchmark. Everything else is built.")
set(newer "the MXF muxer's write step, which libavformat 60 and later no longer keep in their public AVOutputFormat")
set(older "the channel-layout interface of FFmpeg 5.1 (libavformat 59.27), which older releases lack")
set(none "cannot be built: pkg-config found no libavformat. It takes libavformat 59.27 up to, not including, 60")

# description | the text that names what was found | the reason for it | what to install
set(cases
  "libavformat-61.7|cannot be built with libavformat 61.7.103: ${taken}|${newer}|${no_release}"
  "libavformat-60.3|cannot be built with libavformat 60.3.100: ${taken}|${newer}|${no_release}"
  "libavformat-59.16|cannot be built with libavformat 59.16.100: ${taken}|${older}|${packages}"
  "libavformat-58.76|cannot be built with libavformat 58.76.100: ${taken}|${older}|${packages}"
  "none|${none}|${none}|${packages}")

set(failed FALSE)
function(complain what status text)
  message(SEND_ERROR "${what}: configure answered ${status}:\n${text}")
  set(failed TRUE PARENT_SCOPE)
endfunction()

function(count_warnings text out)
  string(REGEX MATCHALL "CMake Warning" warnings "${text}")
  list(LENGTH warnings count)
  set(${out} ${count} PARENT_SCOPE)
endfunction()

foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 description)
  list(GET case 1 found)
  list(GET case 2 reason)
  list(GET case 3 advice)

  file(REMOVE_RECURSE ${tree})
  configure_tree(${folder_${description}} OFF status text)
  string(FIND "${text}" "${found}" at_found)
  string(FIND "${text}" "${reason}" at_reason)
  string(FIND "${text}" "${advice}" at_advice)
  string(FIND "${text}" "${left_out}" at_left_out_text)
  string(FIND "${text}" "media toolkit stand-in: FALSE" at_left_out)
  count_warnings("${text}" warnings)
  if(NOT status EQUAL 0 OR at_found EQUAL -1 OR at_reason EQUAL -1 OR at_advice EQUAL -1 OR
     at_left_out_text EQUAL -1 OR at_left_out EQUAL -1 OR NOT warnings EQUAL 1)
    complain("${description}, the stand-in optional" "${status}" "${text}")
  endif()
  if(NOT advice STREQUAL packages AND text MATCHES "Debian 12")
    complain("${description}: Debian 12's packages cannot serve this release" "${status}" "${text}")
  endif()

  file(REMOVE_RECURSE ${tree})
  configure_tree(${folder_${description}} ON status text)
  string(FIND "${text}" "CMake Error" at_error)
  string(FIND "${text}" "${found}" at_found)
  string(FIND "${text}" "${reason}" at_reason)
  string(FIND "${text}" "${advice}" at_advice)
  if(status EQUAL 0 OR at_error EQUAL -1 OR at_found EQUAL -1 OR at_reason EQUAL -1 OR
     at_advice EQUAL -1)
    complain("${description}, the stand-in required" "${status}" "${text}")
  endif()
endforeach()

# first | then | what the second configure says
set(again
  "libavformat-61.7|ffmpeg-5.1-a|media toolkit stand-in: TRUE"
  "ffmpeg-5.1-a|libavformat-61.7|cannot be built with libavformat 61.7.103"
  "ffmpeg-5.1-a|ffmpeg-5.1-b|${folder_ffmpeg-5.1-b}/lib/libavformat.so")
foreach(case IN LISTS again)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 first)
  list(GET case 1 then)
  list(GET case 2 expected)
  file(REMOVE_RECURSE ${tree})
  configure_tree(${folder_${first}} OFF status text)
  configure_tree(${folder_${then}} OFF status text)
  string(FIND "${text}" "${expected}" at_expected)
  count_warnings("${text}" warnings)
  if(then MATCHES "^ffmpeg")
    set(expected_warnings 0)
  else()
    set(expected_warnings 1)
  endif()
  if(NOT status EQUAL 0 OR at_expected EQUAL -1 OR NOT warnings EQUAL expected_warnings)
    complain("${first}, then ${then}" "${status}" "${text}")
  endif()
endforeach()

file(REMOVE_RECURSE ${tree})
configure_tree("" OFF status text)
if(NOT status EQUAL 0)
  complain("this machine's libavformat" "${status}" "${text}")
endif()
file(REMOVE_RECURSE ${WORK})
if(failed)
  message(FATAL_ERROR "the FFmpeg check took or refused the wrong libavformat")
endif()
