# The FFmpeg libraries of the media toolkit stand-in: PkgConfig::FFMPEG.
#
# The stand-in's audio track writer hands PCM straight to the MXF muxer's own
# write step (AVOutputFormat::write_packet), so that each track holds exactly
# the samples sent to it. libavformat keeps that field in its public struct up
# to major version 59; from 60 on it lives in an internal struct and the writer
# cannot reach it. The channel layouts the writer sets up came with FFmpeg 5.1
# (libavformat 59.27). Any other libavformat is refused here, by name, rather
# than failing deep inside the stand-in's sources.
set(KESTRUNE_LIBAVFORMAT_OLDEST 59.27)
set(KESTRUNE_LIBAVFORMAT_BEYOND 60)

find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavformat libavutil libswscale)

if(FFMPEG_libavformat_VERSION VERSION_LESS KESTRUNE_LIBAVFORMAT_OLDEST OR
   NOT FFMPEG_libavformat_VERSION VERSION_LESS KESTRUNE_LIBAVFORMAT_BEYOND)
  message(FATAL_ERROR
    "The media toolkit stand-in (amt-toolkit/) cannot be built with libavformat "
    "${FFMPEG_libavformat_VERSION}: it takes libavformat ${KESTRUNE_LIBAVFORMAT_OLDEST} up to, "
    "not including, ${KESTRUNE_LIBAVFORMAT_BEYOND} (FFmpeg 5.1 and later 5.x releases). Its audio "
    "writer calls the MXF muxer's write step, which libavformat ${KESTRUNE_LIBAVFORMAT_BEYOND} "
    "and later no longer keep in their public AVOutputFormat.")
endif()
