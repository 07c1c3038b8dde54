#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The request record at the start of the encoder channel's mapping. One side may be a 32-bit
// program and the other a 64-bit one, so the record is a byte layout: every field sits at a fixed
// offset, little-endian, with no padding. The static_asserts below pin each offset.

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the channel record is little-endian; a big-endian build needs byte swapping");

constexpr const char* ENCODE_CHANNEL_NAME = "Mordane";
constexpr size_t ENCODE_MAPPING_SIZE = 2 * 4 * 1920 * 1080;
constexpr size_t ENCODE_REQUEST_SIZE = 1024;
constexpr size_t ENCODE_DATA_SIZE = ENCODE_MAPPING_SIZE - ENCODE_REQUEST_SIZE;
constexpr uint32_t ENCODE_DONE_TIMEOUT_MS = 60000;
constexpr size_t ENCODE_ERROR_TEXT_SIZE = 64;
constexpr size_t ENCODE_PATH_SIZE = 256;
// Most audio tracks one output file may have: the export node offers 16 channels.
constexpr int32_t ENCODE_MAX_AUDIO_TRACKS = 16;

enum EncodeCommand : int32_t {
    ENCODE_QUIT = 1,
    ENCODE_INIT = 2,
    ENCODE_OPEN_TRACK = 3,
    ENCODE_CLOSE_TRACK = 4,
    ENCODE_WRITE_FRAME = 5,
    ENCODE_WRITE_AUDIO = 6,
};

constexpr int32_t ENCODE_STATUS_OK = 0;
constexpr int32_t ENCODE_STATUS_FAILED = 1;

#pragma pack(push, 1)

struct EncodeInitParameters {
    int32_t debugFlag;
    char toolkitDirectory[ENCODE_PATH_SIZE];
};

struct EncodeOpenTrackParameters {
    char path[ENCODE_PATH_SIZE];
    int32_t trackId;  // the answer
    int32_t audioTrackCount;
};

struct EncodeCloseTrackParameters {
    int32_t trackId;
};

struct EncodeWriteFrameParameters {
    int32_t trackId;
    int32_t frameNumber;
    int32_t byteCount;
};

struct EncodeWriteAudioParameters {
    int32_t trackId;
    int64_t frameNumber;
    int64_t chunkByteCount;
};

struct EncodeRequest {
    int32_t command;
    int32_t status;
    char errorText[ENCODE_ERROR_TEXT_SIZE];
    union {
        EncodeInitParameters init;
        EncodeOpenTrackParameters openTrack;
        EncodeCloseTrackParameters closeTrack;
        EncodeWriteFrameParameters writeFrame;
        EncodeWriteAudioParameters writeAudio;
    };
    // Serial of the request, stamped by the client as it signals the start, and the serial of the
    // request the server answered last, stamped as it signals done: an answer is taken only when
    // the two agree, so a late answer to an abandoned request never passes for the next one's.
    uint32_t requestSerial;
    uint32_t answerSerial;
    uint8_t reserved[ENCODE_REQUEST_SIZE - 344];
};

#pragma pack(pop)

static_assert(sizeof(EncodeRequest) == ENCODE_REQUEST_SIZE, "record size");
static_assert(ENCODE_DATA_SIZE == 16587776, "data area size");
static_assert(offsetof(EncodeRequest, command) == 0, "command");
static_assert(offsetof(EncodeRequest, status) == 4, "status");
static_assert(offsetof(EncodeRequest, errorText) == 8, "error text");
static_assert(offsetof(EncodeRequest, init.debugFlag) == 72, "INIT debug flag");
static_assert(offsetof(EncodeRequest, init.toolkitDirectory) == 76, "INIT toolkit directory");
static_assert(offsetof(EncodeRequest, openTrack.path) == 72, "OPEN_TRACK path");
static_assert(offsetof(EncodeRequest, openTrack.trackId) == 328, "OPEN_TRACK answer");
static_assert(offsetof(EncodeRequest, openTrack.audioTrackCount) == 332, "OPEN_TRACK audio tracks");
static_assert(offsetof(EncodeRequest, closeTrack.trackId) == 72, "CLOSE_TRACK track id");
static_assert(offsetof(EncodeRequest, writeFrame.trackId) == 72, "WRITE_FRAME track id");
static_assert(offsetof(EncodeRequest, writeFrame.frameNumber) == 76, "WRITE_FRAME frame number");
static_assert(offsetof(EncodeRequest, writeFrame.byteCount) == 80, "WRITE_FRAME byte count");
static_assert(offsetof(EncodeRequest, writeAudio.trackId) == 72, "WRITE_AUDIO track id");
static_assert(offsetof(EncodeRequest, writeAudio.frameNumber) == 76, "WRITE_AUDIO frame number");
static_assert(offsetof(EncodeRequest, writeAudio.chunkByteCount) == 84, "WRITE_AUDIO chunk size");
static_assert(offsetof(EncodeRequest, requestSerial) == 336, "request serial");
static_assert(offsetof(EncodeRequest, answerSerial) == 340, "answer serial");
static_assert(offsetof(EncodeRequest, reserved) == 344, "reserved bytes");

// Copies `text` into a text field of the record: at most size - 1 characters, NUL-filled after
// them. Returns false when the text had to be cut; a caller sending a path must then refuse the
// request rather than let the server act on a different, shorter path.
bool copyFieldText(char* field, size_t fieldSize, const char* text);

template <size_t N>
bool copyFieldText(char (&field)[N], const char* text) {
    return copyFieldText(field, N, text);
}

// The text of a field that the other side wrote, ending at its first NUL or at the field's last
// byte, whichever comes first: the other side's bytes are never trusted to hold a terminator.
std::string fieldText(const char* field, size_t fieldSize);

template <size_t N>
std::string fieldText(const char (&field)[N]) {
    return fieldText(field, N);
}
