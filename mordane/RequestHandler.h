#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "encoder-channel/EncodeRequest.h"

class AmtToolkit;
class AmtTrack;
class AmtTrackManager;

// Executes the requests of the channel. Everything in the record and the data area comes from
// another process and is bounded before use: texts end at their field's end, byte counts and
// track counts are checked against the data area, and requests that need the toolkit are refused
// until it is loaded.
class RequestHandler {
public:
    RequestHandler(AmtToolkit& toolkit, AmtTrackManager& tracks)
        : toolkit_(toolkit), tracks_(tracks) {}

    // Executes one request and writes its answer into the record; true for ENCODE_QUIT.
    bool execute(EncodeRequest& request, const uint8_t* data, size_t dataSize);

private:
    void init(EncodeRequest& request);
    void open_track(EncodeRequest& request, const uint8_t* data, size_t dataSize);
    bool open_checked(EncodeRequest& request, const std::string& path, const uint8_t* data,
                      size_t dataSize, int32_t* id);
    void close_track(EncodeRequest& request);
    AmtTrack* track_to_write(EncodeRequest& request, int32_t id);
    void write_frame(EncodeRequest& request, const uint8_t* data, size_t dataSize);
    void write_audio(EncodeRequest& request, const uint8_t* data, size_t dataSize);
    bool toolkit_ready(EncodeRequest& request);

    AmtToolkit& toolkit_;
    AmtTrackManager& tracks_;
};
