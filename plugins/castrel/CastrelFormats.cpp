/*
 * Holds the fixed table of export formats that the codec option picks from, and turns frame rates
 * into names, exact fractions and audio sample positions. chosen_format and chosen_format_index
 * map an option index onto a row, falling back to row 0, and find_export_format finds a row by its
 * name. The frame-rate functions match a rate against a small table of known rates within a
 * tolerance. audio_samples_before_frame uses the exact fraction, so positions for whole audio
 * rates are computed in integers.
 */
#include "castrel/CastrelFormats.h"

#include <cmath>
#include <cstring>

namespace {

// The toolkit's names of the codings.
constexpr const char* dnxhd = "Media::HD::DNxHD";
constexpr const char* dv = "Media::DV";
constexpr const char* dvcpro25 = "Media::DVCPRO::25";
constexpr const char* dvcpro50 = "Media::DVCPRO::50";
// The bit-rate mode that every row uses.
constexpr const char* constant_bit_rate = "CONSTANT BIT RATE";

}  // namespace

// clang-format off
const export_format_str export_formats[export_format_count] = {
    {"1080i/59.94 DNxHD 220x", true, "SS_274M_I", false, dnxhd, 220, 10, constant_bit_rate, 29.97, 1080, 1920, 1.0},
    {"1080i/59.94 DNxHD 220", true, "SS_274M_I", false, dnxhd, 220, 8, constant_bit_rate, 29.97, 1080, 1920, 1.0},
    {"1080i/59.94 DNxHD 145", true, "SS_274M_I", false, dnxhd, 145, 8, constant_bit_rate, 29.97, 1080, 1920, 1.0},
    {"1080i/50 DNxHD 185x", true, "SS_274M_I", false, dnxhd, 220, 10, constant_bit_rate, 25, 1080, 1920, 1.0},
    {"1080i/50 DNxHD 185", true, "SS_274M_I", false, dnxhd, 220, 8, constant_bit_rate, 25, 1080, 1920, 1.0},
    {"1080i/50 DNxHD 120", true, "SS_274M_I", false, dnxhd, 145, 8, constant_bit_rate, 25, 1080, 1920, 1.0},
    {"1080p/25 DNxHD 185x", false, "SS_274M_P", false, dnxhd, 220, 10, constant_bit_rate, 25, 1080, 1920, 1.0},
    {"1080p/25 DNxHD 185", false, "SS_274M_P", false, dnxhd, 220, 8, constant_bit_rate, 25, 1080, 1920, 1.0},
    {"1080p/25 DNxHD 120", false, "SS_274M_P", false, dnxhd, 145, 8, constant_bit_rate, 25, 1080, 1920, 1.0},
    {"1080p/25 DNxHD 36", false, "SS_274M_P", false, dnxhd, 36, 8, constant_bit_rate, 25, 1080, 1920, 1.0},
    {"1080p/24 DNxHD 175x", false, "SS_274M_P", false, dnxhd, 220, 10, constant_bit_rate, 24, 1080, 1920, 1.0},
    {"1080p/24 DNxHD 175", false, "SS_274M_P", false, dnxhd, 220, 8, constant_bit_rate, 24, 1080, 1920, 1.0},
    {"1080p/24 DNxHD 115", false, "SS_274M_P", false, dnxhd, 145, 8, constant_bit_rate, 24, 1080, 1920, 1.0},
    {"1080p/24 DNxHD 36", false, "SS_274M_P", false, dnxhd, 36, 8, constant_bit_rate, 24, 1080, 1920, 1.0},
    {"1080p/23.976 DNxHD 175x", false, "SS_274M_P", false, dnxhd, 220, 10, constant_bit_rate, 23.976, 1080, 1920, 1.0},
    {"1080p/23.976 DNxHD 175", false, "SS_274M_P", false, dnxhd, 220, 8, constant_bit_rate, 23.976, 1080, 1920, 1.0},
    {"1080p/23.976 DNxHD 115", false, "SS_274M_P", false, dnxhd, 145, 8, constant_bit_rate, 23.976, 1080, 1920, 1.0},
    {"1080p/23.976 DNxHD 36", false, "SS_274M_P", false, dnxhd, 36, 8, constant_bit_rate, 23.976, 1080, 1920, 1.0},
    {"1080p/29.97 DNxHD 220x", false, "SS_274M_P", false, dnxhd, 220, 10, constant_bit_rate, 29.97, 1080, 1920, 1.0},
    {"1080p/29.97 DNxHD 220", false, "SS_274M_P", false, dnxhd, 220, 8, constant_bit_rate, 29.97, 1080, 1920, 1.0},
    {"1080p/29.97 DNxHD 145", false, "SS_274M_P", false, dnxhd, 145, 8, constant_bit_rate, 29.97, 1080, 1920, 1.0},
    {"1080p/29.97 DNxHD 45", false, "SS_274M_P", false, dnxhd, 36, 8, constant_bit_rate, 29.97, 1080, 1920, 1.0},
    {"720p/59.94 DNxHD 220x", false, "SS_296M_P", false, dnxhd, 220, 10, constant_bit_rate, 59.94, 720, 1280, 1.0},
    {"720p/59.94 DNxHD 220", false, "SS_296M_P", false, dnxhd, 220, 8, constant_bit_rate, 59.94, 720, 1280, 1.0},
    {"720p/59.94 DNxHD 145", false, "SS_296M_P", false, dnxhd, 145, 8, constant_bit_rate, 59.94, 720, 1280, 1.0},
    {"720p/50 DNxHD 175x", false, "SS_296M_P", false, dnxhd, 220, 10, constant_bit_rate, 50, 720, 1280, 1.0},
    {"720p/50 DNxHD 175", false, "SS_296M_P", false, dnxhd, 220, 8, constant_bit_rate, 50, 720, 1280, 1.0},
    {"720p/50 DNxHD 115", false, "SS_296M_P", false, dnxhd, 145, 8, constant_bit_rate, 50, 720, 1280, 1.0},
    {"720p/29.97 DNxHD 110x", false, "SS_296M_P", false, dnxhd, 220, 10, constant_bit_rate, 29.97, 720, 1280, 1.0},
    {"720p/29.97 DNxHD 110", false, "SS_296M_P", false, dnxhd, 220, 8, constant_bit_rate, 29.97, 720, 1280, 1.0},
    {"720p/29.97 DNxHD 75", false, "SS_296M_P", false, dnxhd, 145, 8, constant_bit_rate, 29.97, 720, 1280, 1.0},
    {"720p/25 DNxHD 90x", false, "SS_296M_P", false, dnxhd, 220, 10, constant_bit_rate, 25, 720, 1280, 1.0},
    {"720p/25 DNxHD 90", false, "SS_296M_P", false, dnxhd, 220, 8, constant_bit_rate, 25, 720, 1280, 1.0},
    {"720p/25 DNxHD 60", false, "SS_296M_P", false, dnxhd, 145, 8, constant_bit_rate, 25, 720, 1280, 1.0},
    {"720p/23.976 DNxHD 90x", false, "SS_296M_P", false, dnxhd, 220, 10, constant_bit_rate, 23.976, 720, 1280, 1.0},
    {"720p/23.976 DNxHD 90", false, "SS_296M_P", false, dnxhd, 220, 8, constant_bit_rate, 23.976, 720, 1280, 1.0},
    {"720p/23.976 DNxHD 60", false, "SS_296M_P", false, dnxhd, 145, 8, constant_bit_rate, 23.976, 720, 1280, 1.0},
    {"576i/25 DV", true, "SS_625_50_I", false, dv, 0, 0, constant_bit_rate, 25, 576, 720, 1.33333},
    {"576i/25 DVCPRO 25", true, "SS_625_50_I", false, dvcpro25, 0, 0, constant_bit_rate, 25, 576, 720, 1.33333},
    {"576i/25 DVCPRO 50", true, "SS_625_50_I", false, dvcpro50, 0, 0, constant_bit_rate, 25, 576, 720, 1.33333},
    {"576p/25 DV", false, "SS_625_50_P", false, dv, 0, 0, constant_bit_rate, 25, 576, 720, 1.33333},
    {"576p/25 DVCPRO 25", false, "SS_625_50_P", false, dvcpro25, 0, 0, constant_bit_rate, 25, 576, 720, 1.33333},
    {"576p/25 DVCPRO 50", false, "SS_625_50_P", false, dvcpro50, 0, 0, constant_bit_rate, 25, 576, 720, 1.33333},
    {"480i/29.97 DV", true, "SS_525_60_I", false, dv, 0, 0, constant_bit_rate, 29.97, 480, 720, 1.33333},
    {"480i/29.97 DVCPRO 25", true, "SS_525_60_I", false, dvcpro25, 0, 0, constant_bit_rate, 29.97, 480, 720, 1.33333},
    {"480i/29.97 DVCPRO 50", true, "SS_525_60_I", false, dvcpro50, 0, 0, constant_bit_rate, 29.97, 480, 720, 1.33333},
    {"480p/29.97 DV", false, "SS_525_60_P", false, dv, 0, 0, constant_bit_rate, 29.97, 480, 720, 1.33333},
    {"480p/29.97 DVCPRO 25", false, "SS_525_60_P", false, dvcpro25, 0, 0, constant_bit_rate, 29.97, 480, 720, 1.33333},
    {"480p/29.97 DVCPRO 50", false, "SS_525_60_P", false, dvcpro50, 0, 0, constant_bit_rate, 29.97, 480, 720, 1.33333},
    {"480p/23.976 DV", false, "SS_525_60_P", false, dv, 0, 0, constant_bit_rate, 23.976, 480, 720, 1.33333},
    {"480p/23.976 DVCPRO 25", false, "SS_525_60_P", false, dvcpro25, 0, 0, constant_bit_rate, 23.976, 480, 720, 1.33333},
    {"480p/23.976 DVCPRO 50", false, "SS_525_60_P", false, dvcpro50, 0, 0, constant_bit_rate, 23.976, 480, 720, 1.33333},
};
// clang-format on

int chosen_format_index(int option_index) {
    // Option index n picks row n, so the table's order is the codec option's order, and inserting
    // or moving rows changes which format an index picks. Out-of-range values such as -1 or 52
    // give row 0, the first 1080i/59.94 format.
    return option_index >= 0 && option_index < export_format_count ? option_index : 0;
}

// Always a row, never a failure, because the index is clamped first.
const export_format_str& chosen_format(int option_index) {
    return export_formats[chosen_format_index(option_index)];
}

// The comparison is exact and case-sensitive and returns the first matching row; a null name and
// an unknown name both give -1.
int find_export_format(const char* name) {
    if (!name) {
        return -1;
    }
    for (int row = 0; row < export_format_count; ++row) {
        if (std::strcmp(export_formats[row].name, name) == 0) {
            return row;
        }
    }
    return -1;
}

namespace {

// One known rate: the value the rows carry, its printed name and its exact fraction.
struct NamedRate {
    double frames_per_second;
    const char* name;
    FrameRate exact;
};

const NamedRate named_rates[] = {
    {23.976, "23.976", {24000, 1001}}, {24, "24", {24, 1}}, {25, "25", {25, 1}},
    {29.97, "29.97", {30000, 1001}},   {30, "30", {30, 1}}, {50, "50", {50, 1}},
    {59.94, "59.94", {60000, 1001}},   {60, "60", {60, 1}},
};

// Returns the first named rate within the tolerance, so the 29.97 and 23.976 stored in the rows
// match their 1001-based entries; any other rate, such as 12.5, gives null.
const NamedRate* find_rate(double frames_per_second) {
    // The tolerance is the single-precision value of 0.00005.
    const double tolerance = double(0.00005f);
    for (const NamedRate& rate : named_rates) {
        if (std::fabs(frames_per_second - rate.frames_per_second) < tolerance) {
            return &rate;
        }
    }
    return nullptr;
}

}  // namespace

const char* frame_rate_name(double frames_per_second) {
    const NamedRate* rate = find_rate(frames_per_second);
    // A rate that is not in the table is still named "23.976".
    return rate ? rate->name : "23.976";
}

// Known rates give their exact fraction; 12.5 is not one of them and becomes 12500/1000.
FrameRate exact_frame_rate(double frames_per_second) {
    if (const NamedRate* rate = find_rate(frames_per_second)) {
        return rate->exact;
    }
    // Another rate is taken to a thousandth of a frame.
    return {std::llround(frames_per_second * 1000.0), 1000};
}

int64_t audio_samples_before_frame(double audio_rate, FrameRate rate, int64_t frame) {
    // A fraction part that is 0 or negative, or an audio rate that is not above 0 (NaN included,
    // since any comparison with NaN is false), gives 0 before any division.
    if (rate.numerator <= 0 || rate.denominator <= 0 || !(audio_rate > 0.0)) {
        return 0;
    }
    const double whole = std::floor(audio_rate);
    // Whole audio rates below 2^32 take the integer path; a fractional rate such as 44100.5 takes
    // the floating-point one below.
    if (whole == audio_rate && whole < 4294967296.0) {
        // Exact: floor((2 rate k d + n) / 2n) in 128-bit integers.
        const __int128 numerator =
            __int128(int64_t(whole)) * frame * rate.denominator * 2 + rate.numerator;
        const __int128 denominator = __int128(rate.numerator) * 2;
        __int128 quotient = numerator / denominator;
        // Division truncates towards 0; below 0 the whole part is the next lower number.
        if (numerator % denominator != 0 && numerator < 0) {
            --quotient;
        }
        return int64_t(quotient);
    }
    // Fractional audio rates use the same formula in double precision.
    return int64_t(std::floor(
        audio_rate * double(frame) * double(rate.denominator) / double(rate.numerator) + 0.5));
}
