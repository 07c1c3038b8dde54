#pragma once

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace ZariRarPrivate {

// The pixel aspects the decoder develops.
constexpr double kPixelAspects[] = {1.0, 1.3, 2.0};

inline bool isPixelAspect(double value) {
    for (const double aspect : kPixelAspects) {
        if (value == aspect) {
            return true;
        }
    }
    return false;
}

// Only the 2:1 squeeze is undone, by halving the height (the graphs' one
// anamorphic mode). A 1.3 frame keeps its size and its pixel aspect, for the
// host to display as such.
inline bool halvesHeight(double aspect) {
    return aspect == 2.0;
}

// A frame header records the aspect as a float, and no float is 1.3: a float
// with no other float between it and an allowed aspect stands for that aspect,
// whichever way its writer rounded. Any other value is kept as recorded, for
// validation to refuse.
inline bool standsFor(float recorded, double aspect) {
    if (recorded < aspect) {
        return std::nextafter(recorded, std::numeric_limits<float>::infinity()) >= aspect;
    }
    if (recorded > aspect) {
        return std::nextafter(recorded, -std::numeric_limits<float>::infinity()) <= aspect;
    }
    return recorded == aspect;
}

inline double pixelAspectFromHeader(float recorded) {
    for (const double aspect : kPixelAspects) {
        if (standsFor(recorded, aspect)) {
            return aspect;
        }
    }
    return recorded;
}

// An aspect as the shortest text that reads back as the same value, so that a
// refused one can be told from the allowed ones: a caller's double as that
// double, a header's recorded float as that float (pixelAspectFromHeader maps
// every float that could print as an allowed aspect). to_chars never looks at
// the locale.
inline std::string aspectText(double value, bool recordedAsFloat) {
    char text[32];
    const std::to_chars_result written =
        recordedAsFloat ? std::to_chars(text, text + sizeof text, static_cast<float>(value))
                        : std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

}  // namespace ZariRarPrivate
