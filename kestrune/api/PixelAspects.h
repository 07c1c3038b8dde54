#pragma once

#include <cmath>
#include <limits>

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

}  // namespace ZariRarPrivate
