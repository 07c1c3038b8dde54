# The FFmpeg libraries of the media toolkit stand-in: PkgConfig::FFMPEG, and
# KESTRUNE_MEDIA_TOOLKIT, true when the stand-in can be built here.
#
# The stand-in's audio track writer hands PCM straight to the MXF muxer's own
# write step (AVOutputFormat::write_packet), so that each track holds exactly
# the samples sent to it. libavformat keeps that field in its public struct up
# to major version 59; from 60 on it lives in an internal struct and the writer
# cannot reach it. The channel layouts the writer sets up came with FFmpeg 5.1
# (libavformat 59.27). Without a libavformat in that range the stand-in and
# everything that needs it are left out, with one message that says why, or
# configure fails with it when KESTRUNE_REQUIRE_MEDIA_TOOLKIT is on.
set(KESTRUNE_LIBAVFORMAT_OLDEST 59.27)
set(KESTRUNE_LIBAVFORMAT_BEYOND 60)
option(KESTRUNE_REQUIRE_MEDIA_TOOLKIT
  "Fail configure when the media toolkit stand-in cannot be built with the FFmpeg found" OFF)

find_package(PkgConfig REQUIRED)
# pkg_check_modules keeps what it found in the cache and asks pkg-config again
# only where that says not found, and the library paths it finds stay cached
# too: forget them, so that each configure judges and links the FFmpeg that
# pkg-config finds now.
get_cmake_property(cached CACHE_VARIABLES)
foreach(prefix KESTRUNE_LIBAVFORMAT FFMPEG)
  unset(${prefix}_FOUND CACHE)
  foreach(variable IN LISTS cached)
    if(variable MATCHES "^pkgcfg_lib_${prefix}_")
      unset(${variable} CACHE)
    endif()
  endforeach()
endforeach()
unset(cached)
pkg_check_modules(KESTRUNE_LIBAVFORMAT QUIET libavformat)

set(found "${KESTRUNE_LIBAVFORMAT_VERSION}")
set(reason)
string(CONCAT advice "Debian 12's libavcodec-dev, libavformat-dev, libavutil-dev and "
  "libswscale-dev (FFmpeg 5.1) bring a suitable one.")
if(NOT KESTRUNE_LIBAVFORMAT_FOUND)
  string(CONCAT reason "The media toolkit stand-in (amt-toolkit/) cannot be built: pkg-config found no "
    "libavformat. It takes libavformat ${KESTRUNE_LIBAVFORMAT_OLDEST} up to, not including, "
    "${KESTRUNE_LIBAVFORMAT_BEYOND} (FFmpeg 5.1 and later 5.x releases).")
elseif(found VERSION_LESS KESTRUNE_LIBAVFORMAT_OLDEST OR
       NOT found VERSION_LESS KESTRUNE_LIBAVFORMAT_BEYOND)
  string(CONCAT reason "The media toolkit stand-in (amt-toolkit/) cannot be built with libavformat "
    "${found}: it takes libavformat ${KESTRUNE_LIBAVFORMAT_OLDEST} up to, not including, "
    "${KESTRUNE_LIBAVFORMAT_BEYOND} (FFmpeg 5.1 and later 5.x releases).")
  if(found VERSION_LESS KESTRUNE_LIBAVFORMAT_OLDEST)
    string(APPEND reason " Its audio writer sets up channel layouts through the channel-layout "
      "interface of FFmpeg 5.1 (libavformat ${KESTRUNE_LIBAVFORMAT_OLDEST}), which older "
      "releases lack.")
  else()
    string(APPEND reason " Its audio writer calls the MXF muxer's write step, which libavformat "
      "${KESTRUNE_LIBAVFORMAT_BEYOND} and later no longer keep in their public AVOutputFormat.")
    string(CONCAT advice "The stand-in needs FFmpeg 5.x, which a release with FFmpeg 6 or later, "
      "such as Debian 13 (FFmpeg 7.1), does not ship.")
  endif()
else()
  pkg_check_modules(FFMPEG QUIET IMPORTED_TARGET libavcodec libavformat libavutil libswscale)
  if(NOT FFMPEG_FOUND)
    string(CONCAT reason "The media toolkit stand-in (amt-toolkit/) cannot be built: beside libavformat "
      "${found} pkg-config found not all of libavcodec, libavutil and libswscale.")
  endif()
endif()

if(reason)
  string(APPEND reason " ${advice}")
  if(KESTRUNE_REQUIRE_MEDIA_TOOLKIT)
    message(FATAL_ERROR "${reason}")
  endif()
  message(WARNING "${reason} Configure leaves out the stand-in with its tests, benchmark and fuzz "
    "target. Castrel is built; of its tests, the node and export tests (CastrelNode_test.cpp, "
    "CastrelExport_test.cpp), which run Mordane with the stand-in, are left out, and so is its "
    "benchmark. Everything else is built. KESTRUNE_REQUIRE_MEDIA_TOOLKIT=ON makes this an error.")
  set(KESTRUNE_MEDIA_TOOLKIT FALSE)
else()
  set(KESTRUNE_MEDIA_TOOLKIT TRUE)
endif()
unset(found)
unset(reason)
unset(advice)
