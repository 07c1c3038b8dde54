# Configure refuses a libavformat the stand-in cannot be built with, naming it,
# the version found and the versions taken; it takes this machine's.
#   cmake -DKESTRUNE_CMAKE_DIR=... -DFIXTURES=... -DWORK=... -P FfmpegVersionCheck.cmake
function(configure_against description result output)
  file(REMOVE_RECURSE ${WORK})
  set(environment)
  if(description)
    set(environment ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${FIXTURES}/${description}")
  endif()
  execute_process(COMMAND ${environment} ${CMAKE_COMMAND} -S ${FIXTURES} -B ${WORK}
      -DKESTRUNE_CMAKE_DIR=${KESTRUNE_CMAKE_DIR}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REMOVE_RECURSE ${WORK})
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${out}${err}")
  set(${result} ${status} PARENT_SCOPE)
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

set(failed FALSE)
foreach(refused IN ITEMS "libavformat-60.3:60.3.100" "libavformat-59.16:59.16.100")
  string(REPLACE ":" ";" refused "${refused}")
  list(GET refused 0 description)
  list(GET refused 1 version)
  configure_against(${description} status text)
  string(FIND "${text}" "cannot be built with libavformat ${version}: it takes libavformat 59.27 up to, not including, 60" found)
  if(status EQUAL 0 OR found EQUAL -1)
    message(SEVERE_ERROR "libavformat ${version}: configure answered ${status}:\n${text}")
    set(failed TRUE)
  endif()
endforeach()

configure_against("" status text)
if(NOT status EQUAL 0)
  message(SEVERE_ERROR "this machine's libavformat refused:\n${text}")
  set(failed TRUE)
endif()
if(failed)
  message(FATAL_ERROR "the FFmpeg check took or refused the wrong libavformat")
endif()
