#pragma once

#include <cstdint>

// The nine entry points of the media toolkit library ("AMT_DLL.so"), which the encoder process
// binds by name at run time. Every result code is 0 for success; any other value is an error
// code whose text GetAmtErrorString gives. Every call that concerns a file takes the address of
// the caller's file handle, never the handle itself.

#define AMT_ENTRY_POINT extern "C" __attribute__((visibility("default")))

struct AmtFile;  // opaque: each toolkit defines its own
typedef AmtFile* AmtFileHandle;
typedef int32_t AmtResult;

// Kinds of CreateAmtTrack: the video track is (kind 0, index 0), audio track i is (kind 1, i).
constexpr int32_t AMT_TRACK_VIDEO = 0;
constexpr int32_t AMT_TRACK_AUDIO = 1;

// Creates an output file in the directory `path` and stores its handle through `file`. The texts
// are the compressed and the uncompressed AmtMediaAttributes descriptions; the two last arguments
// are always 0.
AMT_ENTRY_POINT AmtResult CreateAmtFile(AmtFileHandle* file, const char* path,
                                        const char* compressedDescription,
                                        const char* uncompressedDescription, int32_t reserved1,
                                        int32_t reserved2);
AMT_ENTRY_POINT AmtResult CreateAmtTrack(AmtFileHandle* file, int32_t kind, int32_t index);
// Track 0 takes one video sample, track i one chunk of audio track i.
AMT_ENTRY_POINT AmtResult WriteAmtTrackSample(AmtFileHandle* file, int32_t track, const void* data,
                                              uint32_t byteCount);
AMT_ENTRY_POINT AmtResult CloseAmtTrack(AmtFileHandle* file, int32_t track);
AMT_ENTRY_POINT AmtResult CloseAmtFile(AmtFileHandle* file);
AMT_ENTRY_POINT AmtResult LoadAmtPlugins();
AMT_ENTRY_POINT void UnloadAmtPlugins();
AMT_ENTRY_POINT const char* GetAmtErrorString(AmtResult code);
AMT_ENTRY_POINT AmtResult CreateMobIDs(AmtFileHandle* file);
