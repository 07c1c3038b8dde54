#pragma once

#include <cstddef>

#include "host/NorvoApi.h"

// A position in hours, minutes, seconds and frames.
class NORVO_API TimeCode {
public:
    TimeCode(int hours, int minutes, int seconds, int frames, bool drop_frame = false);

    // Bytes Print needs, terminator included.
    static constexpr size_t text_bytes = 16;

    // "hh:mm:ss:ff", or "hh:mm:ss;ff" for drop-frame counting, into text (at
    // least text_bytes long). Answers text.
    const char* Print(char* text) const;

    int hours() const { return hours_; }
    int minutes() const { return minutes_; }
    int seconds() const { return seconds_; }
    int frames() const { return frames_; }
    bool drop_frame() const { return drop_frame_; }

private:
    int hours_;
    int minutes_;
    int seconds_;
    int frames_;
    bool drop_frame_;
};
