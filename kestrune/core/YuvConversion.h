#pragma once

#include <cstdint>
#include <string>

// The YUV conversion named by "ZM_YUV_CONVERSION". Held for conversion code;
// nothing in the library consults it yet.
struct YuvConversionSetting {
    enum Algorithm : int32_t {
        ALGORITHM_NONE = 0,
        ALGORITHM_OLD = 1,
        ALGORITHM_YUV = 2,
        ALGORITHM_REFERENCE = 3,
        ALGORITHM_REFFAST = 4,
        ALGORITHM_TUSKOV = 5,
        ALGORITHM_VEMRA444D = 6,
        ALGORITHM_VEMRA444I = 7,
        ALGORITHM_VEMRA422D = 8,
        ALGORITHM_VEMRA422I = 9,
    };
    enum Range : int32_t { RANGE_NONE = 0, RANGE_VIDEOSAFE = 1, RANGE_FULLRANGE = 2 };

    int32_t algorithm = ALGORITHM_NONE;
    int32_t range = RANGE_NONE;
    std::string complaints;
};

// Parses a value of the variable; null means the variable is not set.
YuvConversionSetting parseYuvConversion(const char* value);

// The setting read once when the library loaded.
const YuvConversionSetting& yuvConversionSetting();
