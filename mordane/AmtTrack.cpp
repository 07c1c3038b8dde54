/*
 * Drives one toolkit output file through the bound entry points. open creates the file, a video
 * track and audio tracks numbered 1 to the count; write_audio spreads one buffer across those
 * audio tracks; close ends the file. Each toolkit failure goes through AmtToolkit::report_error,
 * which fills the caller's error text and returns false. The handle in file_ is the shared state:
 * close and the destructor act only while it is set.
 */
#include "mordane/AmtTrack.h"

#include "mordane/AmtToolkit.h"

AmtTrack::~AmtTrack() {
    if (file_ != nullptr) {
        char ignored[ENCODE_ERROR_TEXT_SIZE];
        // Errors from this close are discarded because there is no caller left to receive them.
        close(ignored);
    }
}

bool AmtTrack::close(char (&errorText)[ENCODE_ERROR_TEXT_SIZE]) {
    if (file_ == nullptr) {
        return true;
    }
    const AmtResult result = toolkit_.entry_points().closeAmtFile(&file_);
    // A toolkit that left the handle set must not see it again.
    file_ = nullptr;
    return result == 0 ||
           toolkit_.report_error("CloseAmtFile", result, errorText, sizeof errorText);
}

bool AmtTrack::open(const char* path, const char* compressedDescription,
                    const char* uncompressedDescription, uint32_t audioTrackCount,
                    char (&errorText)[ENCODE_ERROR_TEXT_SIZE]) {
    const AmtEntryPointTable& toolkit = toolkit_.entry_points();
    // If a later step fails, a file already created stays in file_, so the destructor still closes
    // it.
    AmtResult result =
        toolkit.createAmtFile(&file_, path, compressedDescription, uncompressedDescription, 0, 0);
    if (result != 0) {
        return toolkit_.report_error("CreateAmtFile", result, errorText, sizeof errorText);
    }
    // The video track takes index 0, the index RequestHandler::write_frame writes to.
    result = toolkit.createAmtTrack(&file_, AMT_TRACK_VIDEO, 0);
    if (result != 0) {
        return toolkit_.report_error("CreateAmtTrack", result, errorText, sizeof errorText);
    }
    audioTrackCount_ = audioTrackCount;
    // Audio tracks take indices 1 to the count; a count of 0 creates only the video track.
    for (uint32_t index = 1; index <= audioTrackCount_; ++index) {
        result = toolkit.createAmtTrack(&file_, AMT_TRACK_AUDIO, static_cast<int32_t>(index));
        if (result != 0) {
            return toolkit_.report_error("CreateAmtTrack", result, errorText, sizeof errorText);
        }
    }
    return true;
}

bool AmtTrack::write_audio(const uint8_t* data, uint32_t chunkByteCount,
                           char (&errorText)[ENCODE_ERROR_TEXT_SIZE]) {
    const AmtEntryPointTable& toolkit = toolkit_.entry_points();
    for (uint32_t track = 1; track <= audioTrackCount_; ++track) {
        const AmtResult result =
            toolkit.writeAmtTrackSample(&file_, static_cast<int32_t>(track), data, chunkByteCount);
        if (result != 0) {
            return toolkit_.report_write_error(result, errorText, sizeof errorText);
        }
        // Chunks lie back to back. With 2 tracks and 4 bytes per chunk, track 1 gets bytes 0–3 and
        // track 2 gets bytes 4–7, so the caller must supply count × chunkByteCount bytes.
        data += chunkByteCount;
    }
    return true;
}
