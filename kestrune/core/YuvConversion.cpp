/*
 * Turns the text of the ZM_YUV_CONVERSION variable into an algorithm, a range and complaint text.
 * The variable is parsed once, when this file's static objects are set up, and
 * yuvConversionSetting hands back that one result. Each token is matched without regard to case,
 * first against the ranges and then against the algorithms. Any complaint sets both values to
 * NONE.
 */
#include "core/YuvConversion.h"

#include <strings.h>

#include <cstdlib>

namespace {
struct Keyword {
    const char* text;
    int32_t value;
};

// Lookup order matters: ranges are tried first, then algorithms in this order.
const Keyword kRanges[] = {
    {"videosafe", YuvConversionSetting::RANGE_VIDEOSAFE},
    {"fullrange", YuvConversionSetting::RANGE_FULLRANGE},
};
const Keyword kAlgorithms[] = {
    {"old", YuvConversionSetting::ALGORITHM_OLD},
    {"YUV", YuvConversionSetting::ALGORITHM_YUV},
    {"tuskov", YuvConversionSetting::ALGORITHM_TUSKOV},
    {"reference", YuvConversionSetting::ALGORITHM_REFERENCE},
    {"reffast", YuvConversionSetting::ALGORITHM_REFFAST},
    {"vemra444d", YuvConversionSetting::ALGORITHM_VEMRA444D},
    {"vemra444i", YuvConversionSetting::ALGORITHM_VEMRA444I},
    {"vemra422d", YuvConversionSetting::ALGORITHM_VEMRA422D},
    {"vemra422i", YuvConversionSetting::ALGORITHM_VEMRA422I},
};

// Compares without regard to case, so "VideoSafe" matches, and the first matching entry wins.
template <size_t N>
bool lookUp(const Keyword (&table)[N], const std::string& token, int32_t& value) {
    for (const Keyword& keyword : table) {
        if (strcasecmp(keyword.text, token.c_str()) == 0) {
            value = keyword.value;
            return true;
        }
    }
    return false;
}

// This is set up with this file's other namespace-scope objects, so the variable is read only
// once. getenv gives null when the variable is unset.
const YuvConversionSetting loadTimeSetting = parseYuvConversion(getenv("ZM_YUV_CONVERSION"));
}  // namespace

YuvConversionSetting parseYuvConversion(const char* value) {
    YuvConversionSetting setting;
    if (value == nullptr) {
        return setting;
    }
    // A set variable starts from reffast and fullrange, and an empty value keeps them without
    // complaint.
    setting.algorithm = YuvConversionSetting::ALGORITHM_REFFAST;
    setting.range = YuvConversionSetting::RANGE_FULLRANGE;
    const std::string text = value;
    if (text.empty()) {
        return setting;
    }

    int tokens = 0, matched = 0, algorithms = 0, ranges = 0, errors = 0;
    const char* separators = ",; ";
    // Runs of commas, semicolons and spaces separate tokens, so "videosafe;; old" yields two
    // tokens.
    for (size_t begin = text.find_first_not_of(separators); begin != std::string::npos;) {
        const size_t end = text.find_first_of(separators, begin);
        const std::string token = text.substr(begin, end == std::string::npos ? end : end - begin);
        ++tokens;
        int32_t found = 0;
        if (lookUp(kRanges, token, found)) {
            setting.range = found;
            ++ranges;
            ++matched;
        } else if (lookUp(kAlgorithms, token, found)) {
            setting.algorithm = found;
            ++algorithms;
            ++matched;
        } else {
            setting.complaints += "invalid value " + token + " ";
            ++errors;
        }
        begin = end == std::string::npos ? end : text.find_first_not_of(separators, end);
    }

    // The default range counts here. "old" alone keeps fullrange and is refused, while
    // "old,videosafe" passes.
    if (setting.algorithm == YuvConversionSetting::ALGORITHM_OLD &&
        setting.range != YuvConversionSetting::RANGE_VIDEOSAFE) {
        setting.complaints += "old algorithm can only work with videosafe range ";
        ++errors;
    }
    if (algorithms > 1) {
        setting.complaints += "YUV conversion algorithm specified more than once";
        ++errors;
    }
    if (ranges > 1) {
        setting.complaints += "YUV conversion range specified more than once";
        ++errors;
    }
    // Each unknown token has already added a complaint above, and this adds one more that names
    // the whole value.
    if (tokens != matched) {
        setting.complaints += "invalid entries in " + text + " ";
        ++errors;
    }
    // Any error discards every token, leaving NONE for both values while complaints says why.
    if (errors > 0) {
        setting.algorithm = YuvConversionSetting::ALGORITHM_NONE;
        setting.range = YuvConversionSetting::RANGE_NONE;
    }
    return setting;
}

const YuvConversionSetting& yuvConversionSetting() {
    return loadTimeSetting;
}
