/*
 * Fills the 16-bit lookup tables of the curve generators. A setter (setParameters, setGamma or
 * setColourSpace) drops the old curve objects, builds new ones and stores maxValue. generate then
 * evaluates the curves for each entry into a PendingTable and calls commit, which copies its
 * scratch buffer into channel 0 of the published table. generate throws ErrorValue when no curve
 * was set or an entry cannot be made. Values pass through checkedInt and then either keep their
 * low 16 bits or are clamped to 0..65535. The QLut generator instead maps codes between segments
 * of rising quantisation points.
 */
#include "nodes/curves/LutGenerators.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ErrorValue.h"

namespace {

// There is one entry for every 16-bit input code, and the tone table has one entry per 12-bit
// code.
constexpr uint32_t kTableDepth = 65536;
constexpr uint32_t kToneDepth = 4096;
// generateVideo puts the black signal here and white at 1.0.
constexpr double kVideoBlack = 1024.0 / 65535.0;

void requireCurves(bool present) {
    if (!present) {
        throw ErrorValue("internal error: No parameters supplied");
    }
}

// A curve value becomes an int only when it is a number within 32 bits.
int checkedInt(double value) {
    // NaN fails both comparisons, so the negated test rejects it too. The open bounds let through
    // exactly the values whose truncation fits an int; for example, -2147483648.9 gives INT_MIN.
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        throw ErrorValue("curve value %g is not a number within 32 bits", value);
    }
    return static_cast<int>(value);
}

unsigned short clamped16(int value) {
    return static_cast<unsigned short>(std::min(65535, std::max(0, value)));
}

// The single-precision input of the version-1 tables.
double singlePrecisionInput(uint32_t i) {
    // The division is done in float and only then widened, so inputs carry float rounding; i =
    // 65535 still gives exactly 1.0.
    return static_cast<double>(static_cast<float>(i) / static_cast<float>(65535));
}

}  // namespace

unsigned short CurveEntries::truncatedLow16(double value) {
    // Conversion to unsigned short keeps the value modulo 65536, so 65536 gives 0 and -1 gives
    // 65535.
    return static_cast<unsigned short>(checkedInt(value));
}

unsigned short CurveEntries::truncatedClamped(double value) {
    return clamped16(checkedInt(value));
}

PendingTable::PendingTable(uint32_t depth) : table(1, depth), scratch_(depth, 0) {}

void PendingTable::resize(uint32_t depth) {
    LutGenerator::Table resized(1, depth);
    // A table that does not come out with the requested depth is reported, not installed, and the
    // old table and scratch stay as they were.
    if (resized.depth() != depth) {
        throw ErrorValue("cannot make a table of %u entries", depth);
    }
    table = resized;
    scratch_.assign(depth, 0);
}

void PendingTable::commit() {
    // Copies scratch_.size() entries; the constructor and resize keep that equal to the table's
    // depth.
    std::memcpy(table.channel(0), scratch_.data(), scratch_.size() * sizeof(unsigned short));
}

// ---- LogK ----

LogKGenerator::LogKGenerator() : table_(kTableDepth) {}

void LogKGenerator::setParameters(const LogKParameters& record, int maxValue, float exposureIndex) {
    // The old curve is dropped first. If building the new one throws, curve_ stays null and
    // generate reports no parameters rather than using the old curve.
    curve_.reset();
    curve_ = std::make_unique<LogKCurve>(record, static_cast<double>(exposureIndex));
    maxValue_ = maxValue;
}

void LogKGenerator::generate() {
    requireCurves(curve_ != nullptr);
    unsigned short* entries = table_.entries();
    // High exposure indices lift the top of the curve above 1.0: those entries
    // saturate rather than wrap to their low 16 bits.
    for (uint32_t i = 0; i < kTableDepth; ++i) {
        // For example, a curve value of 0.5 with maxValue 65535 gives 32767.5, stored as 32767.
        entries[i] =
            CurveEntries::truncatedClamped(curve_->evaluate(singlePrecisionInput(i)) * maxValue_);
    }
    table_.commit();
}

// ---- LogKv3 ----

LogKv3Generator::LogKv3Generator() : table_(kTableDepth) {}

void LogKv3Generator::setParameters(const LogKv3Parameters& record, int maxValue,
                                    float exposureIndex) {
    curve_.reset();
    curve_ = std::make_unique<LogKv3Curve>(record, static_cast<double>(exposureIndex));
    maxValue_ = maxValue;
}

void LogKv3Generator::generate() {
    requireCurves(curve_ != nullptr);
    // A curve whose hasExposure is false is refused before any entry is made.
    if (!curve_->hasExposure()) {
        throw ErrorValue("the log curve has no exposure index of at least 1");
    }
    unsigned short* entries = table_.entries();
    for (uint32_t i = 0; i < kTableDepth; ++i) {
        entries[i] = CurveEntries::truncatedClamped(
            curve_->encodeUnconverted(static_cast<int>(i), maxValue_));
    }
    table_.commit();
}

// ---- ToneMapCurve ----

ToneMapCurveGenerator::ToneMapCurveGenerator() : table_(kTableDepth) {}

void ToneMapCurveGenerator::setParameters(double exponent, double knee, double shoulder,
                                          int maxValue) {
    curve_.reset();
    curve_ = std::make_unique<ToneCurve>(exponent, knee, shoulder);
    maxValue_ = maxValue;
}

void ToneMapCurveGenerator::generate() {
    requireCurves(curve_ != nullptr);
    unsigned short* entries = table_.entries();
    for (uint32_t i = 0; i < kTableDepth; ++i) {
        // Unlike LogK, values above 65535 wrap to their low 16 bits here; for example, 65536 gives
        // 0.
        entries[i] =
            CurveEntries::truncatedLow16(curve_->evaluate(singlePrecisionInput(i)) * maxValue_);
    }
    table_.commit();
}

// ---- ToneMapCurveV3 ----

ToneMapCurveV3Generator::ToneMapCurveV3Generator() : table_(kTableDepth), toneTable_(kToneDepth) {}

void ToneMapCurveV3Generator::setParameters(double knee, double shoulder, int exposureIndex,
                                            const LogKv3Parameters& record, int maxValue,
                                            const Table* lookTable) {
    // All three curves are dropped before any is rebuilt. computeNormalisation runs last because
    // it reads all of them and lookTable_. The look table is only pointed to, so it must outlive
    // every later generate.
    tone_.reset();
    display_.reset();
    log_.reset();
    exposureIndex_ = exposureIndex;
    log_ = std::make_unique<LogKv3Curve>(record, static_cast<double>(exposureIndex));
    // These are the same gamma and offset that setColourSpace uses for ITU709.
    display_ = std::make_unique<DisplayGammaCurve>(2.725, 0.097);
    tone_ = std::make_unique<ToneCurveV3>(knee, shoulder);
    maxValue_ = maxValue;
    lookTable_ = lookTable;
    computeNormalisation();
}

// Without a look table the tone curve is evaluated. With one, x is placed on its n entries and
// interpolated linearly in 1/1024 steps; 4193280 is 1024 × 4095, so 12-bit entries come out in
// 0..1. For example, n = 4096 and x = 0.5 give p = 2047.5, j = 2047 and f = 512, which is the mean
// of entries 2047 and 2048 over 4095.
double ToneMapCurveV3Generator::toneValue(double x) const {
    if (lookTable_ == nullptr) {
        return tone_->evaluate(x);
    }
    const int64_t n = lookTable_->depth();
    const unsigned short* table = lookTable_->channel(0);
    // An empty table yields 0 for every x.
    if (n == 0 || table == nullptr) {
        return 0.0;
    }
    if (x >= 1.0) {
        return static_cast<double>(static_cast<float>(table[n - 1]) / 4095.0f);
    }
    const double p = static_cast<double>(n - 1) * x;
    if (!(p >= 0.0)) {
        return 0.0;
    }
    const int64_t j = static_cast<int64_t>(p);
    // A one-entry table reaches this for any x below 1 and gives 0.
    if (j + 1 >= n) {
        return 0.0;
    }
    const int64_t f = static_cast<int64_t>((p - static_cast<double>(j)) * 1024.0);
    return static_cast<double>(table[j + 1] * f + (1024 - f) * table[j]) / 4193280.0;
}

void ToneMapCurveV3Generator::computeNormalisation() {
    normalised_ = false;
    // Any missing piece leaves normalised_ false, and generate then throws, with the exposure
    // error first when that is the cause.
    if (!tone_ || !display_ || !log_ || !log_->hasExposure()) {
        return;
    }
    const double black = toneValue(log_->record.encodingBlack);
    const double white = toneValue(std::min(log_->unclippedMaximum, 1.0));
    const double lb = display_->decode(black);
    const double range = display_->decode(white) - lb;
    // A flat look table has no range to normalise. A falling one has: its
    // negative scale still puts black on 5/4095 and white on 1.
    if (range == 0.0 || !std::isfinite(range)) {
        return;
    }
    // Decoded black lands on 5/4095 and decoded white on 1: scale_·lb + offset_ = 5/4095, and
    // adding scale_·range adds 4090/4095.
    scale_ = (4090.0 / 4095.0) / range;
    offset_ = 5.0 / 4095.0 - scale_ * lb;
    normalised_ = true;
}

void ToneMapCurveV3Generator::generate() {
    requireCurves(tone_ && display_ && log_);
    if (!log_->hasExposure()) {
        throw ErrorValue("exposure index %d is not supported", exposureIndex_);
    }
    if (!normalised_) {
        throw ErrorValue("the tone map has no range: white is not above black");
    }
    unsigned short* entries = table_.entries();
    for (uint32_t i = 0; i < kTableDepth; ++i) {
        double v = display_->decode(toneValue(i / 65535.0)) * scale_ + offset_;
        // This is checked before the clamp because std::max(0.0, NaN) returns 0.0 and would hide
        // the NaN.
        if (!std::isfinite(v)) {
            throw ErrorValue("tone map value %g at entry %u is not a number", v, i);
        }
        v = std::min(1.0, std::max(0.0, v));
        // The +0.5 rounds to nearest; with v in 0..1 and maxValue 65535 the entry stays within
        // 0..65535.
        entries[i] = CurveEntries::truncatedLow16(maxValue_ * v + 0.5);
    }
    unsigned short* tones = toneTable_.entries();
    for (uint32_t i = 0; i < kToneDepth; ++i) {
        // The 4096-entry tone table holds each tone value in 12 bits, truncated and clamped to
        // 0..4095.
        const int t = checkedInt(toneValue(i / 4095.0) * 4095.0);
        tones[i] = static_cast<unsigned short>(t < 0 ? 0 : (t > 4095 ? 4095 : t));
    }
    // Both commits follow both loops, so a throw in either loop commits neither table.
    table_.commit();
    toneTable_.commit();
}

// ---- Camera2Video ----

namespace {

void setDepth(PendingTable& table, int depth) {
    // The lower bound keeps depth - 1, the divisor in generateVideo, above zero.
    if (depth < 2 || depth > static_cast<int>(kTableDepth)) {
        throw ErrorValue("table depth %d is not supported (2 to 65536)", depth);
    }
    if (static_cast<uint32_t>(depth) != table.depth()) {
        table.resize(static_cast<uint32_t>(depth));
    }
}

template <class Log, class Tone, class Store>
void generateVideo(const Log& log, const Tone& tone, double blackSignal, PendingTable& table,
                   Store store) {
    // tb and tw are the toned log values of the black signal and of 1.0; scale maps tb to
    // kVideoBlack and tw to 1.0.
    const double tb = tone.evaluate(log.evaluate(blackSignal));
    const double tw = tone.evaluate(log.evaluate(1.0));
    const double scale = (1.0 - kVideoBlack) / (tw - tb);
    const uint32_t depth = table.depth();
    unsigned short* entries = table.entries();
    for (uint32_t i = 0; i < depth; ++i) {
        // x runs from 0 to 1 inclusive; for example, depth 2 gives 0 and 1.
        const double x = static_cast<double>(i) / static_cast<double>(depth - 1);
        const double v = (tone.evaluate(log.evaluate(x)) - tb) * scale + kVideoBlack;
        // NaN fails both tests and ends up as 0.
        if (v >= 1.0) {
            entries[i] = 65535;
        } else if (v > 0.0) {
            entries[i] = store(v);
        } else {
            entries[i] = 0;
        }
    }
    table.commit();
}

}  // namespace

Camera2VideoCurveGenerator::Camera2VideoCurveGenerator() : table_(kTableDepth) {}

void Camera2VideoCurveGenerator::setParameters(const LogKParameters& record, double exposureIndex,
                                               double exponent, double knee, double shoulder,
                                               int maxValue, int depth) {
    log_.reset();
    tone_.reset();
    // setDepth can throw after the curves are dropped; they then stay null and generate reports no
    // parameters.
    setDepth(table_, depth);
    log_ = std::make_unique<LogKCurve>(record, exposureIndex);
    tone_ = std::make_unique<ToneCurve>(exponent, knee, shoulder);
    maxValue_ = maxValue;
}

void Camera2VideoCurveGenerator::generate() {
    requireCurves(log_ && tone_);
    // The black signal comes from the Torva record, not from the record passed to setParameters.
    // Entries are truncated without rounding.
    generateVideo(*log_, *tone_, logKParametersTorva.blackSignal, table_,
                  [](double v) { return CurveEntries::truncatedLow16(v * 65535.0); });
}

Camera2VideoCurveV3Generator::Camera2VideoCurveV3Generator() : table_(kTableDepth) {}

void Camera2VideoCurveV3Generator::setParameters(const LogKv3Parameters& record,
                                                 double exposureIndex, double knee, double shoulder,
                                                 int maxValue, int depth) {
    log_.reset();
    tone_.reset();
    setDepth(table_, depth);
    log_ = std::make_unique<LogKv3Curve>(record, exposureIndex);
    tone_ = std::make_unique<ToneCurveV3>(knee, shoulder);
    maxValue_ = maxValue;
}

void Camera2VideoCurveV3Generator::generate() {
    requireCurves(log_ && tone_);
    if (!log_->hasExposure()) {
        throw ErrorValue("the log curve has no exposure index of at least 1");
    }
    // Unlike the version-1 table, entries here are rounded and clamped.
    generateVideo(*log_, *tone_, logKv3ParametersTorva.blackSignal, table_,
                  [](double v) { return CurveEntries::truncatedClamped(v * 65535.0 + 0.5); });
}

// ---- GammaCurveV3 ----

GammaCurveV3Generator::GammaCurveV3Generator() : table_(kTableDepth) {}

void GammaCurveV3Generator::setGamma(double gamma, double offset, int maxValue) {
    curve_.reset();
    curve_ = std::make_unique<DisplayGammaCurve>(gamma, offset);
    maxValue_ = maxValue;
}

void GammaCurveV3Generator::setColourSpace(const std::string& colourSpace, int maxValue) {
    curve_.reset();
    // Any other name leaves curve_ null, so generate throws for missing parameters.
    if (colourSpace == "ITU709") {
        curve_ = std::make_unique<DisplayGammaCurve>(2.725, 0.097);
    } else if (colourSpace == "P3") {
        curve_ = std::make_unique<DisplayGammaCurve>(3.0, 0.112);
    }
    maxValue_ = maxValue;
}

void GammaCurveV3Generator::generate() {
    requireCurves(curve_ != nullptr);
    unsigned short* entries = table_.entries();
    for (uint32_t i = 0; i < kTableDepth; ++i) {
        entries[i] = CurveEntries::truncatedClamped(
            curve_->encodeUnconverted(static_cast<int>(i), maxValue_));
    }
    table_.commit();
}

// ---- QLut ----

QLutGenerator::QLutGenerator() : table_(kTableDepth) {}

void QLutGenerator::setParameters(std::vector<uint32_t> points, std::vector<uint32_t> levels,
                                  bool quantise) {
    // All checks come before any member changes, so a rejected call keeps the previous points,
    // levels and mode. Points must rise strictly and stay below 65536.
    for (size_t s = 0; s < points.size(); ++s) {
        if (points[s] >= kTableDepth) {
            throw ErrorValue("quantisation point %u is out of bounds", points[s]);
        }
        if (s > 0 && points[s] <= points[s - 1]) {
            throw ErrorValue("quantisation points must rise (%u after %u)", points[s],
                             points[s - 1]);
        }
    }
    for (uint32_t level : levels) {
        // A zero step would divide by zero in the segment's code count.
        if (level == 0) {
            throw ErrorValue("quantisation step 0 is not allowed");
        }
    }
    points_ = std::move(points);
    levels_ = std::move(levels);
    quantise_ = quantise;
    // The published table is zeroed at once, so no table built from the old parameters stays
    // visible.
    reset();
}

void QLutGenerator::reset() {
    std::fill(table_.entries(), table_.entries() + table_.depth(), 0);
    table_.commit();
}

uint64_t QLutGenerator::step(size_t segment) const {
    if (segment < levels_.size()) {
        // An explicit level wins; otherwise segment s steps by 2^s, for example 8 for segment 3.
        return levels_[segment];
    }
    // Beyond 2^16 every segment has fewer codes than one step anyway.
    return segment >= 17 ? (uint64_t(1) << 17) : (uint64_t(1) << segment);
}

void QLutGenerator::generate() {
    unsigned short* table = table_.entries();
    // Entries after the last point stay 0.
    std::fill(table, table + table_.depth(), 0);
    if (quantise_) {
        generateQuantise(table);
    } else {
        generateExpand(table);
    }
    table_.commit();
}

// Segment s covers inputs start..points_[s] and receives codes = length / step(s) output codes
// after base. Input start + j gets floor(j × codes / length) + base. For example, with points 1023
// and 2047 and no levels, the first segment maps j to j and the second (step 2) maps 1024 + j to
// 1024 + j / 2.
void QLutGenerator::generateQuantise(unsigned short* table) const {
    uint64_t start = 0;
    uint64_t base = 0;
    for (size_t s = 0; s < points_.size(); ++s) {
        // Strictly rising points make every length at least 1.
        const uint64_t length = points_[s] - start + 1;
        const uint64_t codes = length / step(s);
        const double ratio = static_cast<double>(codes) / static_cast<double>(length);
        for (uint64_t j = 0; j < length; ++j) {
            table[start + j] = static_cast<unsigned short>(static_cast<uint64_t>(j * ratio) + base);
        }
        base += codes;
        start = points_[s] + 1;
    }
}

// This is the inverse of generateQuantise: each output code gets the mean of the inputs that
// quantise to it. For example, with the second segment above, code 1024 gets (1024 + 1025) / 2 =
// 1024.
void QLutGenerator::generateExpand(unsigned short* table) const {
    uint64_t start = 0;
    uint64_t base = 0;
    for (size_t s = 0; s < points_.size(); ++s) {
        const uint64_t length = points_[s] - start + 1;
        const uint64_t codes = length / step(s);
        const double ratio = static_cast<double>(codes) / static_cast<double>(length);
        uint64_t j = 0;
        while (j < length) {
            const uint64_t code = static_cast<uint64_t>(j * ratio) + base;
            uint64_t sum = 0;
            uint64_t count = 0;
            // The first pass always matches, since code was computed from the same j, so count is
            // never 0.
            while (j < length && static_cast<uint64_t>(j * ratio) + base == code) {
                sum += start + j;
                ++count;
                ++j;
            }
            // Codes at or past 65536 have no entry and are dropped.
            if (code < kTableDepth) {
                table[code] = static_cast<unsigned short>(sum / count);
            }
        }
        base += codes;
        start = points_[s] + 1;
    }
}
