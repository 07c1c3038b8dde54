#pragma once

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

// A frame header records the aspect as a float, and no float is 1.3: the float
// nearest an allowed aspect stands for that aspect. Any other value is kept as
// recorded, for validation to refuse.
inline double pixelAspectFromHeader(float recorded) {
    for (const double aspect : kPixelAspects) {
        if (recorded == static_cast<float>(aspect)) {
            return aspect;
        }
    }
    return recorded;
}

}  // namespace ZariRarPrivate
