#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ZMlut.h"
#include "nodes/curves/CurveMath.h"

// Turns curve parameters into a single-channel 16-bit table. A set-up call
// replaces the curves, generate fills the table, getLut hands it out. generate
// throws ErrorValue; a failed generate leaves the table as it was.
class LutGenerator {
public:
    using Table = ZMlut<unsigned short>;

    virtual void generate() = 0;
    virtual const Table& getLut() const = 0;

protected:
    // Owners hold generators by value and destroy them through their own type.
    ~LutGenerator() = default;
};

// Entry rules shared by the generators. Each throws ErrorValue for a value
// that is not a number or does not fit 32 bits.
namespace CurveEntries {
// trunc(value), kept as its low 16 bits.
unsigned short truncatedLow16(double value);
// trunc(value) clamped to [0, 65535].
unsigned short truncatedClamped(double value);
}  // namespace CurveEntries

// A table of `depth` entries built in a scratch buffer and copied into the
// table only when every entry was computed.
class PendingTable {
public:
    explicit PendingTable(uint32_t depth);
    uint32_t depth() const { return table.depth(); }
    // Fails (and keeps the table) on a resize failure.
    void resize(uint32_t depth);
    unsigned short* entries() { return scratch_.data(); }
    void commit();

    LutGenerator::Table table;

private:
    std::vector<unsigned short> scratch_;
};

class LogKGenerator final : public LutGenerator {
public:
    LogKGenerator();
    void setParameters(const LogKParameters& record, int maxValue, float exposureIndex);
    void generate() override;
    const Table& getLut() const override { return table_.table; }

private:
    std::unique_ptr<LogKCurve> curve_;
    int maxValue_ = 65535;
    PendingTable table_;
};

class LogKv3Generator final : public LutGenerator {
public:
    LogKv3Generator();
    void setParameters(const LogKv3Parameters& record, int maxValue, float exposureIndex);
    void generate() override;
    const Table& getLut() const override { return table_.table; }

private:
    std::unique_ptr<LogKv3Curve> curve_;
    int maxValue_ = 65535;
    PendingTable table_;
};

class ToneMapCurveGenerator final : public LutGenerator {
public:
    ToneMapCurveGenerator();
    void setParameters(double exponent, double knee, double shoulder, int maxValue);
    void generate() override;
    const Table& getLut() const override { return table_.table; }

private:
    std::unique_ptr<ToneCurve> curve_;
    int maxValue_ = 65535;
    PendingTable table_;
};

// Version-3 tone map: version-3 log code to normalised display-linear light,
// plus the 4096-entry tone table (12-bit log to display code) for display.
class ToneMapCurveV3Generator final : public LutGenerator {
public:
    ToneMapCurveV3Generator();
    // The look table (channel 0, 12-bit values) stays the caller's and must
    // outlive the next generate; null: the tone curve alone.
    void setParameters(double knee, double shoulder, int exposureIndex,
                       const LogKv3Parameters& record, int maxValue, const Table* lookTable);
    void generate() override;
    const Table& getLut() const override { return table_.table; }
    const Table& getToneLut() const { return toneTable_.table; }

    double toneValue(double x) const;
    // Black lands on 5/4095 and white on 1.0.
    void computeNormalisation();

    double scale() const { return scale_; }
    double offset() const { return offset_; }

private:
    std::unique_ptr<ToneCurveV3> tone_;
    std::unique_ptr<DisplayGammaCurve> display_;
    std::unique_ptr<LogKv3Curve> log_;
    int maxValue_ = 65535;
    double scale_ = 0.0;
    double offset_ = 0.0;
    bool normalised_ = false;
    int exposureIndex_ = 0;
    const Table* lookTable_ = nullptr;
    PendingTable table_;
    PendingTable toneTable_;
};

// Linear sensor values to video codes, black at 1024/65535 and white at 1.0.
class Camera2VideoCurveGenerator final : public LutGenerator {
public:
    Camera2VideoCurveGenerator();
    void setParameters(const LogKParameters& record, double exposureIndex, double exponent,
                       double knee, double shoulder, int maxValue, int depth);
    void generate() override;
    const Table& getLut() const override { return table_.table; }

private:
    std::unique_ptr<LogKCurve> log_;
    std::unique_ptr<ToneCurve> tone_;
    int maxValue_ = 65535;
    PendingTable table_;
};

class Camera2VideoCurveV3Generator final : public LutGenerator {
public:
    Camera2VideoCurveV3Generator();
    void setParameters(const LogKv3Parameters& record, double exposureIndex, double knee,
                       double shoulder, int maxValue, int depth);
    void generate() override;
    const Table& getLut() const override { return table_.table; }

private:
    std::unique_ptr<LogKv3Curve> log_;
    std::unique_ptr<ToneCurveV3> tone_;
    int maxValue_ = 65535;
    PendingTable table_;
};

// Linear light to display encoding.
class GammaCurveV3Generator final : public LutGenerator {
public:
    GammaCurveV3Generator();
    void setGamma(double gamma, double offset, int maxValue);
    // "ITU709" or "P3"; any other name leaves no curve.
    void setColourSpace(const std::string& colourSpace, int maxValue);
    void generate() override;
    const Table& getLut() const override { return table_.table; }

private:
    std::unique_ptr<DisplayGammaCurve> curve_;
    int maxValue_ = 65535;
    PendingTable table_;
};

// Piecewise-linear quantisation: `points` are the last input codes of the
// segments, `levels` their step widths (2^s where none is given).
class QLutGenerator final : public LutGenerator {
public:
    QLutGenerator();
    // Ends with a zero table. Throws ErrorValue for points that do not rise or
    // exceed 65535, and for a step of 0.
    void setParameters(std::vector<uint32_t> points, std::vector<uint32_t> levels, bool quantise);
    void generate() override;
    const Table& getLut() const override { return table_.table; }

private:
    void reset();
    void generateQuantise(unsigned short* table) const;
    void generateExpand(unsigned short* table) const;
    uint64_t step(size_t segment) const;

    std::vector<uint32_t> points_;
    std::vector<uint32_t> levels_;
    bool quantise_ = true;
    PendingTable table_;
};
