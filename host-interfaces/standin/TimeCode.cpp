/*
 * Stores hours, minutes, seconds, frames and a drop-frame flag, and prints them into a caller
 * buffer of text_bytes as four two-digit fields.
 */
#include "host/TimeCode.h"

#include <cstdio>

TimeCode::TimeCode(int hours, int minutes, int seconds, int frames, bool drop_frame)
    : hours_(hours),
      minutes_(minutes),
      seconds_(seconds),
      frames_(frames),
      drop_frame_(drop_frame) {}

const char* TimeCode::Print(char* text) const {
    if (!text) {
        return nullptr;
    }
    // Fields beyond two digits are wrapped so that the text always fits.
    auto two_digits = [](int value) { return ((value % 100) + 100) % 100; };
    // A drop-frame code puts ';' before the frames; wrapping turns 123 into 23 and -1 into (-1 +
    // 100) % 100 = 99.
    std::snprintf(text, text_bytes, "%02d:%02d:%02d%c%02d", two_digits(hours_),
                  two_digits(minutes_), two_digits(seconds_), drop_frame_ ? ';' : ':',
                  two_digits(frames_));
    return text;
}
