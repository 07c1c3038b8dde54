#pragma once

#include <cstddef>
#include <cstdint>

// The recording stand-in of the media toolkit, for the encoder process's tests.
//
// Every call appends one line to the file named by AMT_RECORDING_LOG, with its arguments and the
// result it gives, e.g. "WriteAmtTrackSample file=2 track=1 bytes=4 data=1a2b3c4d -> 0" (file is
// the number of the file the handle names, data the checksum below).
//
// Results come from the rules in the file named by AMT_RECORDING_SCRIPT, read again on every call
// so that a test can change them between requests. A rule is one line
//     <entry point>[:<track or index>] <action>
// where the action is a result code, "throw" (a C++ exception) or "sleep <ms>" (then 0). The
// first rule that matches counts; no rule means 0. GetAmtErrorString(code) gives
// "Recorded error <code>", and for codes of 1000 and more that text padded to 100 characters.

constexpr const char* kRecordingLogVariable = "AMT_RECORDING_LOG";
constexpr const char* kRecordingScriptVariable = "AMT_RECORDING_SCRIPT";
constexpr int32_t kRecordingLongTextCode = 1000;

// FNV-1a of the bytes a call received.
inline uint32_t recordingChecksum(const void* data, size_t size) {
    uint32_t hash = 2166136261u;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 16777619u;
    }
    return hash;
}
