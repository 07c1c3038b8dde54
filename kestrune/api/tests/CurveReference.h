#pragma once

// The decoder's 16-bit tables, computed here from their curve formulas
// independently of the library's curve code, so that end-to-end decodes can
// be checked against them. Only the Torva presets the graphs use.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace curve_reference {

// A 12-bit quantised sample back to its 16-bit code: the integer mean of the
// 16-bit codes the quantiser maps to it. Segments end at 1023, 2047, ...,
// 65535 with steps 1, 2, 4, ..., 64.
inline int expandQuantised(int code) {
    const uint32_t points[] = {1023, 2047, 4095, 8191, 16383, 32767, 65535};
    uint32_t start = 0;
    int base = 0;
    for (int s = 0; s < 7; ++s) {
        const uint32_t length = points[s] - start + 1;
        const uint32_t step = 1u << s;
        const uint32_t codes = length / step;
        const double ratio = double(codes) / double(length);
        uint64_t sum = 0;
        uint64_t count = 0;
        for (uint32_t j = 0; j < length; ++j) {
            if (int(j * ratio) + base == code) {
                sum += start + j;
                ++count;
            }
        }
        if (count != 0) {
            return int(sum / count);
        }
        base += int(codes);
        start = points[s] + 1;
    }
    return 0;
}

// A five-knot curve of cubic Hermite segments with plain slopes; the end
// values outside the knots.
inline double hermiteCurve(const double (&knots)[5], const double (&values)[5],
                           const double (&tangents)[5], double x) {
    if (x < knots[0]) {
        return values[0];
    }
    for (int i = 0; i < 4; ++i) {
        if (x < knots[i + 1]) {
            const double h = knots[i + 1] - knots[i];
            const double t = (x - knots[i]) / h;
            const double u = 1.0 - t;
            return (2 * t + 1) * u * u * values[i] + (3 - 2 * t) * t * t * values[i + 1] +
                   t * h * u * u * tangents[i] - (t * h) * t * u * tangents[i + 1];
        }
    }
    return values[4];
}

// Version-1 log encoding, Torva record.
class LogKv1 {
public:
    explicit LogKv1(double exposureIndex) {
        ratio_ = exposureIndex > 0 ? exposureIndex / kNominalSpeed : 1.0;
        const double ln2 = 0.6931471824645996;  // single precision
        const double stops = std::log(ratio_) / ln2;
        gain_ = (1.0 - stops * 0.11000001430511475 / 3.0) * kEncodingGain;
        toeStart_ = std::log10(kBlackOffset / denominator()) * gain_ + kEncodingOffset;
        toeNext_ = std::log10((((kBlackSignal + 0.00024420025874860585) - kBlackSignal) * ratio_ +
                               kBlackOffset) /
                              denominator()) *
                       gain_ +
                   kEncodingOffset;
    }

    double evaluate(double x) const {
        if (x > kBlackSignal) {
            return std::log10(((x - kBlackSignal) * ratio_ + kBlackOffset) / denominator()) *
                       gain_ +
                   kEncodingOffset;
        }
        return std::max((4095.0 * x - 4095.0 * kBlackSignal) * (toeNext_ - toeStart_) + toeStart_,
                        4095.0 * x / 1023.0);
    }

    // x is i / 65535 in single precision; truncated, low 16 bits.
    int entry(int i) const {
        const double x = double(float(i) / 65535.0f);
        return int(int64_t(evaluate(x) * 65535.0) & 0xFFFF);
    }

private:
    static constexpr double kNominalSpeed = 400;
    static constexpr double kBlackSignal = 0.0039072041399776936;
    static constexpr double kBlackOffset = 0.0009768010349944234;
    static constexpr double kMidGraySignal = 0.009999999776482582;
    static constexpr double kEncodingGain = 0.25659823417663574;
    static constexpr double kEncodingOffset = 0.39100685715675354;

    static double denominator() { return kMidGraySignal + kBlackOffset; }

    double ratio_;
    double gain_;
    double toeStart_;
    double toeNext_;
};

// Version-1 camera-to-video table of the Torva preset (exponent, knee and
// shoulder 1) from linear sensor values: the version-1 tone curve, whose
// constants are single precision, over the version-1 log encoding, black at
// 1024/65535 and white at 1.
class CameraToVideoV1 {
public:
    explicit CameraToVideoV1(double exposureIndex) : log_(exposureIndex) {
        tb_ = tone(log_.evaluate(kTorvaBlackSignal));
        const double tw = tone(log_.evaluate(1.0));
        scale_ = (1.0 - 1024.0 / 65535.0) / (tw - tb_);
    }

    int entry(int i) const {
        const double v = (tone(log_.evaluate(i / 65535.0)) - tb_) * scale_ + 1024.0 / 65535.0;
        if (v >= 1.0) {
            return 65535;
        }
        return v > 0.0 ? int(v * 65535.0) : 0;
    }

private:
    static constexpr double kTorvaBlackSignal = 0.0039072041399776936;

    // Knee and shoulder 1, exponent 1 (so the power leaves every value as it is).
    static double tone(double x) {
        const double knee = 1.0;
        const double shoulder = 1.0;
        auto f = [](double constant) { return double(float(constant)); };
        const double knots[5] = {0, f(0.256), f(0.391), f(0.606), 1.0};
        const double values[5] = {0, f(0.14) + f(0.03) * knee, f(0.4), f(0.86) - f(0.03) * shoulder,
                                  1.0};
        const double tangents[5] = {f(0.266) + f(0.1) * knee, f(1.208) - f(0.052) * knee,
                                    f(2.3986) - f(0.15725) * (knee + shoulder),
                                    f(1.2591) + f(0.2331) * shoulder,
                                    f(0.055) + f(0.05) * shoulder};
        return hermiteCurve(knots, values, tangents, x);
    }

    LogKv1 log_;
    double tb_;
    double scale_;
};

// Version-3 log encoding, Torva record; exposure indices of 1 and more.
class LogKv3 {
public:
    static constexpr double kEncodingBlack = 0.09286412596702576;

    explicit LogKv3(double exposureIndex) {
        toeSlope_ = 1.0 / (std::log(10.0) * kCutPoint);
        toeIntercept_ = std::log10(kCutPoint) - toeSlope_ * kCutPoint;
        const double ratio = exposureIndex / kNominalSpeed;
        scaledMidGray_ = kMidGraySignal / ratio;
        const double stops = std::log(ratio) / std::log(2.0);
        gain_ = (1.0 - stops * 0.11 / 3.0) * kEncodingGain;
        offset_ = kEncodingOffset;
        for (int round = 0; round < 3; ++round) {
            logOffset_ = ((kEncodingBlack - offset_) / gain_ - toeIntercept_) / toeSlope_;
            offset_ = kEncodingOffset - std::log10(logOffset_ + 1.0) * gain_;
        }
        unclippedMaximum_ = unclipped(1.0);
    }

    double unclippedMaximum() const { return unclippedMaximum_; }

    double evaluate(double x) const {
        const double y = unclipped(x);
        if (y < 0.0) {
            return 0.0;
        }
        if (y <= 0.8 || unclippedMaximum_ <= 1.0) {
            return y;
        }
        // The soft clip: start slope 1 at 0.8, end value 1.0, end slope k^2.
        const double k = 0.2 / (unclippedMaximum_ - 0.8);
        const double h = unclippedMaximum_ - 0.8;
        const double t = (y - 0.8) / h;
        const double u = 1.0 - t;
        return (2 * t + 1) * u * u * 0.8 + (3 - 2 * t) * t * t * 1.0 + t * h * u * u * 1.0 -
               (t * h) * t * u * k * k;
    }

    int entry(int i) const {
        const int code = int(std::floor(evaluate(i / 65535.0) * 65535.0 + 0.5));
        return std::clamp(code, 0, 65535);
    }

private:
    static constexpr double kNominalSpeed = 400;
    static constexpr double kBlackSignal = 0.0039072041399776936;
    static constexpr double kMidGraySignal = 0.009999999776482582;
    static constexpr double kEncodingGain = 0.25659823417663574;
    static constexpr double kEncodingOffset = 0.39100685715675354;
    static constexpr double kCutPoint = 0.1111111119389534;

    double unclipped(double x) const {
        const double v = (x - kBlackSignal) / scaledMidGray_ + logOffset_;
        const double l = v > kCutPoint ? std::log10(v) : toeSlope_ * v + toeIntercept_;
        return gain_ * l + offset_;
    }

    double toeSlope_;
    double toeIntercept_;
    double scaledMidGray_;
    double gain_;
    double offset_;
    double logOffset_ = 0.0;
    double unclippedMaximum_;
};

// Display gamma with a linear toe.
class DisplayGamma {
public:
    DisplayGamma(double gamma, double offset) : gamma_(gamma), offset_(offset) {
        breakPoint_ = offset / (gamma - 1.0);
        linearDivisor_ = std::pow(offset + 1.0, gamma) * std::pow(gamma - 1.0, gamma - 1.0) /
                         (std::pow(gamma, gamma) * std::pow(offset, gamma - 1.0));
    }

    double decode(double v) const {
        return v > breakPoint_ ? std::pow((offset_ + v) / (offset_ + 1.0), gamma_)
                               : v / linearDivisor_;
    }

    int entry(int i) const {
        const double x = i / 65535.0;
        const double e = x > breakPoint_ / linearDivisor_
                             ? std::pow(x, 1.0 / gamma_) * (offset_ + 1.0) - offset_
                             : linearDivisor_ * x;
        return std::clamp(int(std::floor(65535.0 * e + 0.5)), 0, 65535);
    }

private:
    double gamma_;
    double offset_;
    double breakPoint_;
    double linearDivisor_;
};

// Version-3 tone map of the Torva preset (knee 1, shoulder 2) from log code
// to display light, normalised so that black lands on 5/4095 and white on 1;
// or, with a look table of 4096 12-bit entries, that table in place of the
// tone curve.
class ToneMapV3 {
public:
    ToneMapV3(int exposureIndex, const std::vector<uint16_t>* look)
        : log_(exposureIndex), display_(2.725, 0.097), look_(look) {
        const double lb = display_.decode(toneValue(LogKv3::kEncodingBlack));
        const double white = display_.decode(toneValue(std::min(log_.unclippedMaximum(), 1.0)));
        scale_ = (4090.0 / 4095.0) / (white - lb);
        offset_ = 5.0 / 4095.0 - scale_ * lb;
    }

    int entry(int i) const {
        const double v =
            std::clamp(display_.decode(toneValue(i / 65535.0)) * scale_ + offset_, 0.0, 1.0);
        return int(65535.0 * v + 0.5);
    }

private:
    double toneValue(double x) const {
        if (look_ == nullptr) {
            return toneCurve(x);
        }
        const std::vector<uint16_t>& table = *look_;
        const int n = int(table.size());
        if (x >= 1.0) {
            return double(float(table.back()) / 4095.0f);
        }
        const double p = (n - 1) * x;
        const int j = int(p);
        if (j < 0 || j + 1 >= n) {
            return 0.0;
        }
        const int64_t f = int64_t((p - j) * 1024.0);
        return double(table[j + 1] * f + (1024 - f) * table[j]) / 4193280.0;
    }

    static double toneCurve(double x) {
        const double knee = 1.0;
        const double shoulder = 2.0;
        const double knots[5] = {0, 0.256, 0.391, 0.606, 1.0};
        const double values[5] = {0, 0.14 + 0.03 * knee, 0.4, 0.86 - 0.03 * shoulder, 1.0};
        const double tangents[5] = {0.266 + 0.1 * knee, 1.208 - 0.052 * knee,
                                    2.3986 - 0.15725 * (knee + shoulder),
                                    1.2591 + 0.2331 * shoulder, 0.055 + 0.05 * shoulder};
        return hermiteCurve(knots, values, tangents, x);
    }

    LogKv3 log_;
    DisplayGamma display_;
    const std::vector<uint16_t>* look_;
    double scale_;
    double offset_;
};

}  // namespace curve_reference
