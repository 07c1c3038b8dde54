#pragma once

#include <cstdint>

#include "amt-entry-points/AmtEntryPoints.h"
#include "encoder-channel/EncodeRequest.h"

class AmtToolkit;

// One open output file of the toolkit: one video track and its audio tracks.
class AmtTrack {
public:
    explicit AmtTrack(const AmtToolkit& toolkit) : toolkit_(toolkit) {}
    // Closes the file when it is still open; a failure there has no one left to tell.
    virtual ~AmtTrack();
    AmtTrack(const AmtTrack&) = delete;
    AmtTrack& operator=(const AmtTrack&) = delete;

    // Creates the file with its video track and `audioTrackCount` audio tracks. On a toolkit
    // error, the toolkit's text goes into `errorText` and the result is false.
    bool open(const char* path, const char* compressedDescription,
              const char* uncompressedDescription, uint32_t audioTrackCount,
              char (&errorText)[ENCODE_ERROR_TEXT_SIZE]);
    // Writes one chunk of `chunkByteCount` bytes to each audio track in turn; the first error
    // stops the writes and puts the toolkit's text into `errorText`.
    bool write_audio(const uint8_t* data, uint32_t chunkByteCount,
                     char (&errorText)[ENCODE_ERROR_TEXT_SIZE]);

    // Closes the file; when the toolkit could not finish it, its text goes into `errorText` and
    // the result is false. The file is closed either way.
    bool close(char (&errorText)[ENCODE_ERROR_TEXT_SIZE]);

    // Forgets the file without closing it, for a process whose export has ended: the toolkit
    // drops the unfinished file when its plug-ins are unloaded.
    void abandon() { file_ = nullptr; }

    AmtFileHandle* file_handle() { return &file_; }
    uint32_t audio_track_count() const { return audioTrackCount_; }

private:
    const AmtToolkit& toolkit_;
    AmtFileHandle file_ = nullptr;
    uint32_t audioTrackCount_ = 0;
};
