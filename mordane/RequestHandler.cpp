/*
 * Carries out one channel request at a time. execute reads the command from the shared request
 * record, dispatches it, and writes status and error text back into that same record; it returns
 * true only for ENCODE_QUIT. Tracks are reached by id through the track manager, and toolkit calls
 * go through the toolkit, which an INIT must have loaded first. Open and write requests take their
 * payload from the data area and check it against its size. Failures end with ENCODE_STATUS_FAILED
 * and usually an error text.
 */
#include "mordane/RequestHandler.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "mordane/AmtToolkit.h"
#include "mordane/AmtTrackManager.h"
#include "mordane/Console.h"

namespace {

// Status 1 and a printf-style error text, cut to the field.
void fail_request(EncodeRequest& request, const char* format, ...) MORDANE_PRINTF(2, 3);

void fail_request(EncodeRequest& request, const char* format, ...) {
    // The text is formatted into a buffer the size of the field, so vsnprintf cuts long messages
    // at that size.
    char text[ENCODE_ERROR_TEXT_SIZE];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    copyFieldText(request.errorText, text);
    request.status = ENCODE_STATUS_FAILED;
}

}  // namespace

bool RequestHandler::execute(EncodeRequest& request, const uint8_t* data, size_t dataSize) {
    const int32_t command = request.command;
    // Status is reset to OK first, so a command that does not fail answers OK rather than
    // repeating an earlier request's status.
    request.status = ENCODE_STATUS_OK;
    bool quit = false;
    // Any exception, such as an allocation failure while building strings, becomes a failed
    // request instead of ending the process; quit stays false.
    try {
        switch (command) {
            case ENCODE_QUIT:
                log_message("QUIT\n");
                quit = true;
                break;
            case ENCODE_INIT:
                init(request);
                break;
            case ENCODE_OPEN_TRACK:
                open_track(request, data, dataSize);
                break;
            case ENCODE_CLOSE_TRACK:
                close_track(request);
                break;
            case ENCODE_WRITE_FRAME:
                write_frame(request, data, dataSize);
                break;
            case ENCODE_WRITE_AUDIO:
                write_audio(request, data, dataSize);
                break;
            default:
                // An unknown command does nothing and is answered with OK.
                break;
        }
    } catch (...) {
        log_message("*** Exception ***\n");
        fail_request(request, "Exception");
    }
    return quit;
}

void RequestHandler::init(EncodeRequest& request) {
    // The flag is set before logging, so this INIT's own messages already follow the new flag.
    set_debug_flag(request.init.debugFlag);
    const std::string directory = fieldText(request.init.toolkitDirectory);
    log_message("Init AMT: %s\n", directory.c_str());
    // When a library is already loaded this succeeds at once, so a later INIT with another
    // directory keeps the first library.
    if (!toolkit_.load_amt_dll(directory)) {
        log_message("Error loading AMT dll: %s\n", toolkit_.load_error().c_str());
        fail_request(request, "Error loading AMT dll");
    }
}

bool RequestHandler::toolkit_ready(EncodeRequest& request) {
    if (!toolkit_.loaded()) {
        fail_request(request, "AMT dll not loaded");
        return false;
    }
    return true;
}

void RequestHandler::open_track(EncodeRequest& request, const uint8_t* data, size_t dataSize) {
    const std::string path = fieldText(request.openTrack.path);
    log_message("Open track: %s\n", path.c_str());
    // trackId is written only on success, so after a failed open the field still holds what the
    // requester sent.
    int32_t id = -1;
    if (!open_checked(request, path, data, dataSize, &id)) {
        log_message("Error opening track: %s\n", path.c_str());
        // Set here because a refusal by the track manager fills only errorText, and a failed
        // allocation there fills nothing.
        request.status = ENCODE_STATUS_FAILED;
        return;
    }
    log_message("Open track id: %d\n", id);
    request.openTrack.trackId = id;
}

// The two descriptions lie back to back in the data area, each ending at its NUL.
bool RequestHandler::open_checked(EncodeRequest& request, const std::string& path,
                                  const uint8_t* data, size_t dataSize, int32_t* id) {
    if (!toolkit_ready(request)) {
        return false;
    }
    const int32_t audioTrackCount = request.openTrack.audioTrackCount;
    // The range is checked before the cast to uint32_t, so a negative count cannot become a huge
    // track count.
    if (audioTrackCount < 0 || audioTrackCount > ENCODE_MAX_AUDIO_TRACKS) {
        fail_request(request, "Invalid audio track count %d", audioTrackCount);
        return false;
    }
    const char* texts = reinterpret_cast<const char*>(data);
    // Trace for "abc\0de\0" with dataSize 7: compressedEnd is at 3, rest is 7 − 4 = 3, and
    // uncompressedEnd is at 6, giving "abc" and "de". With "abc\0" and dataSize 4, rest is 0 and
    // the request fails. With no NUL at all, it fails as well.
    const auto* compressedEnd = static_cast<const char*>(std::memchr(texts, 0, dataSize));
    const size_t rest = compressedEnd != nullptr ? dataSize - (compressedEnd + 1 - texts) : 0;
    const auto* uncompressedEnd =
        rest > 0 ? static_cast<const char*>(std::memchr(compressedEnd + 1, 0, rest)) : nullptr;
    if (uncompressedEnd == nullptr) {
        fail_request(request, "Media descriptions not terminated");
        return false;
    }
    // Copies give the toolkit its own NUL-terminated strings rather than pointers into the shared
    // data area.
    const std::string compressed(texts, compressedEnd);
    const std::string uncompressed(compressedEnd + 1, uncompressedEnd);
    return tracks_.open_track(path, compressed.c_str(), uncompressed.c_str(),
                              static_cast<uint32_t>(audioTrackCount), id,
                              request.errorText) != nullptr;
}

void RequestHandler::close_track(EncodeRequest& request) {
    const int32_t id = request.closeTrack.trackId;
    log_message("Close track id: %d\n", id);
    // get_track is null for an id outside the table or for a closed entry, so closing the same id
    // twice fails with "Track 5 is not open".
    if (tracks_.get_track(id) == nullptr) {
        log_message("Error getting track id: %d\n", id);
        fail_request(request, "Track %d is not open", id);
        return;
    }
    // A file the toolkit could not finish is not on disk: that is no success.
    if (!tracks_.close_track(id, request.errorText)) {
        request.status = ENCODE_STATUS_FAILED;
    }
}

// The open file a write names; null, with the answer written, when there is none.
AmtTrack* RequestHandler::track_to_write(EncodeRequest& request, int32_t id) {
    // The toolkit is checked before the id, so without a loaded toolkit any write fails with "AMT
    // dll not loaded".
    if (!toolkit_ready(request)) {
        return nullptr;
    }
    AmtTrack* track = tracks_.get_track(id);
    if (track == nullptr) {
        log_message("Error getting track id: %d\n", id);
        fail_request(request, "Track %d is not open", id);
    }
    return track;
}

void RequestHandler::write_frame(EncodeRequest& request, const uint8_t* data, size_t dataSize) {
    const int32_t id = request.writeFrame.trackId;
    log_message("Write frame id: %d frame: %d\n", id, request.writeFrame.frameNumber);
    AmtTrack* track = track_to_write(request, id);
    if (track == nullptr) {
        return;
    }
    const int32_t byteCount = request.writeFrame.byteCount;
    // The frame must fit in the data area the channel supplied; a byteCount of 0 passes and writes
    // an empty sample.
    if (byteCount < 0 || static_cast<size_t>(byteCount) > dataSize) {
        fail_request(request, "Invalid frame byte count %d", byteCount);
        return;
    }
    // The frame goes to track index 0, the video track that AmtTrack::open creates first.
    const AmtResult result = toolkit_.entry_points().writeAmtTrackSample(
        track->file_handle(), 0, data, static_cast<uint32_t>(byteCount));
    if (result != 0) {
        // report_write_error always returns false, so the status is set on the next line rather
        // than taken from it.
        toolkit_.report_write_error(result, request.errorText, sizeof request.errorText);
        request.status = ENCODE_STATUS_FAILED;
    }
}

void RequestHandler::write_audio(EncodeRequest& request, const uint8_t* data, size_t dataSize) {
    const int32_t id = request.writeAudio.trackId;
    const auto frame = static_cast<int32_t>(static_cast<uint32_t>(request.writeAudio.frameNumber));
    log_message("Write audio id: %d frame: %d\n", id, frame);
    AmtTrack* track = track_to_write(request, id);
    if (track == nullptr) {
        return;
    }
    const int64_t chunkByteCount = request.writeAudio.chunkByteCount;
    // The single chunk is checked first, then the total. With 3 audio tracks and dataSize 1000, a
    // chunk of 400 passes the first test but fails the second, since 1200 > 1000. With 0 audio
    // tracks, any chunk up to dataSize passes and nothing is written.
    if (chunkByteCount < 0 || static_cast<uint64_t>(chunkByteCount) > dataSize ||
        static_cast<uint64_t>(chunkByteCount) * track->audio_track_count() > dataSize) {
        fail_request(request, "Invalid audio chunk byte count %lld",
                     static_cast<long long>(chunkByteCount));
        return;
    }
    // A failing track stops the loop in AmtTrack::write_audio; tracks before it already hold this
    // chunk.
    if (!track->write_audio(data, static_cast<uint32_t>(chunkByteCount), request.errorText)) {
        request.status = ENCODE_STATUS_FAILED;
    }
}
