/*
 * Applies per-pixel colour adjustments to 16-bit planar images in the calling thread. Each node's
 * computeColors reads the input port, gets the output image from produceOutput, and sends each
 * plane it changes through mapPlane or scalePlane (or its own row loop when the three colour
 * planes are mixed together). It then calls copyPlanesFrom(3, ...) for the planes past the third.
 * Several nodes check for a parameter value that changes nothing and copy every plane instead. All
 * rounding and clamping goes through the shared helpers of ColorArithmetic, so the results match
 * across nodes.
 */
#include "nodes/color/ColorAdjustmentCpuNodes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "nodes/color/ColorArithmetic.h"

namespace {

using Image = NodeImgProc::Image;

// Fractions of the hue circle in radians; they split hue into the sixths used by saturate and
// hlsValue.
constexpr double kThirdPi = 1.0471975511965976;
constexpr double kTwoThirdsPi = 2.0943951023931953;
constexpr double kPi = 3.141592653589793;
constexpr double kFourThirdsPi = 4.1887902047863905;
constexpr double kTwoPi = 6.283185307179586;

// This is the plane bound for nodes that touch only red, green and blue. An image with fewer
// planes is processed only as far as it goes, so 2 planes give 2.
int32_t firstThreePlanes(const Image& image) {
    return std::min(image.colors(), 3);
}

// out = op(in) for every sample of plane p.
template <class Op>
void mapPlane(const Image& in, Image& out, int32_t p, Op op) {
    // The rows and columns are read from the input only, so out must have at least the same shape.
    // The row pointers are fetched once per row, and the inner loop then indexes within that row.
    const Brovik::matrix<unsigned short>& from = in.color(p);
    Brovik::matrix<unsigned short>& to = out.color(p);
    const int32_t cols = from.cols();
    for (int32_t y = 0; y < from.rows(); ++y) {
        const unsigned short* source = from.row(y);
        unsigned short* target = to.row(y);
        for (int32_t x = 0; x < cols; ++x) {
            target[x] = op(source[x]);
        }
    }
}

// (s − o)·f + o, rounded.
void scalePlane(const Image& in, Image& out, int32_t p, double factor, int32_t offset) {
    // Scaling about o leaves the offset itself fixed. With o = 4096 and factor 2, s = 5096 becomes
    // 6096 and s = 4096 stays 4096. Samples below o move further down and roundTo16 clamps them at
    // 0.
    const double o = offset;
    mapPlane(in, out, p, [factor, o](unsigned short s) { return roundTo16((s - o) * factor + o); });
}

// The HLS model on the 0..65535 scale, hue in radians.
double hlsValue(double m1, double m2, double h) {
    // Hue outside [0, 2π) is wrapped with fmod. A small negative remainder plus 2π can round to
    // exactly 2π; that case is treated as hue 0, which also gives m1.
    if (h < 0.0 || h >= kTwoPi) {
        h = std::fmod(h, kTwoPi);
        if (h < 0.0) {
            h += kTwoPi;
        }
        if (h == kTwoPi) {
            return m1;
        }
    }
    // This is a trapezoid over the hue circle. It rises from m1 to m2 over the first sixth, holds
    // m2 up to π, falls back to m1 by 4π/3, and stays at m1 after that. For example, h = π/6 gives
    // (m1 + m2) / 2.
    if (h < kThirdPi) {
        return m1 + (m2 - m1) * h / kThirdPi;
    }
    if (h < kPi) {
        return m2;
    }
    if (h < kFourThirdsPi) {
        return m1 + (m2 - m1) * (kFourThirdsPi - h) / kThirdPi;
    }
    return m1;
}

// Channel results from saturate, not yet clamped; they can lie outside 0..65535 and are truncated
// by the caller.
struct Rgb {
    double r, g, b;
};

// Converts one pixel to hue, lightness and saturation on the 0..65535 scale, multiplies the
// saturation by k, and converts back. Lightness and hue are kept as they were.
Rgb saturate(double R, double G, double B, double k) {
    const double mx = std::max(R, std::max(G, B));
    const double mn = std::min(R, std::min(G, B));
    const double L = (mx + mn) * 0.5;
    double S = 0.0;
    double H = 0.0;
    // A grey pixel, with all channels equal, keeps S = 0 and H = 0, so it comes back as grey
    // whatever k is.
    if (mx != mn) {
        const double d = mx - mn;
        // The formula switches at half lightness. For R = 65535 and G = B = 0, L is 32767.5, which
        // is not below half, so S = 65535 / (131070 − 65535) = 1.
        S = L < 32767.5 ? d / (mx + mn) : d / (2.0 * 65535.0 - mx - mn);
        // H is first measured in sixths of the circle, from −1 to 5, by which channel is largest.
        // It is then scaled to radians and lifted into [0, 2π).
        if (R == mx) {
            H = (G - B) / d;
        } else if (G == mx) {
            H = (B - R) / d + 2.0;
        } else {
            H = (R - G) / d + 4.0;
        }
        H = H * kThirdPi;
        if (H < 0.0) {
            H += kTwoPi;
        }
    }
    // Sp is capped at 1 but has no lower bound. A negative k therefore reaches the conversion with
    // m2 below L and m1 above it.
    const double Sp = std::min(S * k, 1.0);
    // Sp is exactly 0 when k = 0 or the pixel is grey. The result is then grey at L, and the hue
    // ramp is skipped.
    if (Sp == 0.0) {
        return Rgb{L, L, L};
    }
    // m2 is the top of the channel ramp and m1 its mirror about L. For example, L = 32767.5 with
    // Sp = 1 gives m2 = 65535 and m1 = 0.
    const double m2 = L <= 32767.5 ? L * (1.0 + Sp) : L + Sp * 65535.0 - L * Sp;
    const double m1 = 2.0 * L - m2;
    // Red, green and blue are read at hue offsets of +2π/3, 0 and −2π/3. hlsValue wraps the angles
    // that fall outside the circle.
    return Rgb{hlsValue(m1, m2, H + kTwoThirdsPi), hlsValue(m1, m2, H),
               hlsValue(m1, m2, H - kTwoThirdsPi)};
}

}  // namespace

const char* const GainCpuNode::kType = "Gain";

GainCpuNode::GainCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                         Oxel::Memory::MemAllocator* allocator)
    : ColorCpuNode(id, alignment, allocator), GainNodeBase(parameters, id) {}

void GainCpuNode::computeColors() {
    const Image& in = inPort.getData();
    Image& out = produceOutput();
    // The gain is in stops, so the factor is 2^gain: 1 doubles the distance from the offset and −1
    // halves it.
    const double stops = gain;
    // Gain 0 means factor 1, so all planes are copied, including any past the third.
    if (stops == 0.0) {
        copyPlanesFrom(0, in, out);
        return;
    }
    debug("GainCpuNode processing %dx%dx%d, gain %f", in.colors(), in.rows(), in.cols(), stops);
    const double factor = std::pow(2.0, stops);
    for (int32_t p = 0; p < firstThreePlanes(in); ++p) {
        scalePlane(in, out, p, factor, imageDataOffset);
    }
    copyPlanesFrom(3, in, out);
}

const char* const GammaCpuNode::kType = "Gamma";

GammaCpuNode::GammaCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                           Oxel::Memory::MemAllocator* allocator)
    : ColorCpuNode(id, alignment, allocator), GammaNodeBase(parameters, id) {}

void GammaCpuNode::computeColors() {
    const Image& in = inPort.getData();
    Image& out = produceOutput();
    const double power = gamma;
    // With gamma 1, every plane is copied unchanged instead of going through pow and truncation.
    if (power == 1.0) {
        copyPlanesFrom(0, in, out);
        return;
    }
    debug("GammaCpuNode processing %dx%dx%d, gamma %f", in.colors(), in.rows(), in.cols(), power);
    for (int32_t p = 0; p < firstThreePlanes(in); ++p) {
        mapPlane(in, out, p, [power](unsigned short s) {
            // Samples are normalised to 0..1 before the power, and the result is truncated, not
            // rounded. Gamma 2 on 32768 gives about 16384.5, which becomes 16384. A negative gamma
            // sends 0 to infinity, which the y > 1.0 test turns into 65535.
            const double y = std::pow(s / 65535.0, power);
            return y > 1.0 ? static_cast<unsigned short>(65535) : truncateTo16(y * 65535.0);
        });
    }
    copyPlanesFrom(3, in, out);
}

const char* const BrightnessCpuNode::kType = "Brightness";

BrightnessCpuNode::BrightnessCpuNode(const ElementIdHashedString& id,
                                     const Brovik::ImgAlignment& alignment,
                                     Oxel::Memory::MemAllocator* allocator)
    : ColorCpuNode(id, alignment, allocator), BrightnessNodeBase(parameters, id) {
    // The callback only logs; computeColors reads the value again at each frame.
    brightness.whenChanged(
        [this] { debug("BrightnessCpuNode set new brightness %f", brightness.get()); });
}

void BrightnessCpuNode::computeColors() {
    const Image& in = inPort.getData();
    Image& out = produceOutput();
    debug("BrightnessCpuNode processing %dx%dx%d brightness %f", in.colors(), in.rows(), in.cols(),
          brightness.get());
    // Unlike gain, brightness scales every plane, including those past the third, and factor 1 has
    // no shortcut.
    for (int32_t p = 0; p < in.colors(); ++p) {
        scalePlane(in, out, p, brightness, imageDataOffset);
    }
}

const char* const ColorOffsetCpuNode::kType = "ColorOffset";
const char* const ColorOffsetCpuNode::kTypeRgb = "ColorOffsetRGB";

ColorOffsetCpuNode::ColorOffsetCpuNode(const ElementIdHashedString& id,
                                       const Brovik::ImgAlignment& alignment,
                                       Oxel::Memory::MemAllocator* allocator)
    : ColorCpuNode(id, alignment, allocator), ColorOffsetNodeBase(parameters, id) {}

void ColorOffsetCpuNode::computeColors() {
    const Image& in = inPort.getData();
    Image& out = produceOutput();
    const int32_t offsets[3] = {redOffset, greenOffset, blueOffset};
    // When all three offsets are zero, every plane is copied unchanged.
    if (offsets[0] == 0 && offsets[1] == 0 && offsets[2] == 0) {
        copyPlanesFrom(0, in, out);
        return;
    }
    debug("ColorOffsetCpuNode processing %dx%dx%d, offsets: r %d, g %d, b %d", in.colors(),
          in.rows(), in.cols(), offsets[0], offsets[1], offsets[2]);
    for (int32_t p = 0; p < firstThreePlanes(in); ++p) {
        // Widening to int64_t keeps s + offset exact before clampTo16. For example, 65000 + 1000
        // gives 65535, and 100 − 500 gives 0.
        const int64_t offset = offsets[p];
        mapPlane(in, out, p, [offset](unsigned short s) { return clampTo16(s + offset); });
    }
    copyPlanesFrom(3, in, out);
}

const char* const VideoCurveCpuNode::kType = "VideoCurve";

VideoCurveCpuNode::VideoCurveCpuNode(const ElementIdHashedString& id,
                                     const Brovik::ImgAlignment& alignment,
                                     Oxel::Memory::MemAllocator* allocator)
    : ColorCpuNode(id, alignment, allocator), VideoCurveNodeBase(parameters, id) {}

void VideoCurveCpuNode::computeColors() {
    // The table must be brought up to date before the frame. It is indexed by the sample itself,
    // so it needs an entry for every value 0..65535.
    updateLut();
    const Image& in = inPort.getData();
    Image& out = produceOutput();
    const Table& lut = table;
    for (int32_t p = 0; p < in.colors(); ++p) {
        mapPlane(in, out, p, [&lut](unsigned short s) { return lut[s]; });
    }
}

const char* const SaturationCpuNode::kType = "Saturation";

SaturationCpuNode::SaturationCpuNode(const ElementIdHashedString& id,
                                     const Brovik::ImgAlignment& alignment,
                                     Oxel::Memory::MemAllocator* allocator)
    : ColorCpuNode(id, alignment, allocator), SaturationNodeBase(parameters, id) {
    saturation.whenChanged(
        [this] { debug("SaturationCpuNode set new saturation %f", saturation.get()); });
}

void SaturationCpuNode::computeColors() {
    const Image& in = inPort.getData();
    // Planes 0..2 are read as red, green and blue. With fewer planes the frame fails before any
    // output is made.
    if (in.colors() < 3) {
        throw ErrorValue("saturation needs at least 3 color channels (image has only %d)",
                         in.colors());
    }
    Image& out = produceOutput();
    const double k = saturation;
    debug("SaturationCpuNode processing %dx%dx%d saturation %f", in.colors(), in.rows(), in.cols(),
          k);
    // A factor of 1 copies every plane, so the HLS round trip is never run.
    if (k == 1.0) {
        copyPlanesFrom(0, in, out);
        return;
    }
    for (int32_t y = 0; y < in.rows(); ++y) {
        const unsigned short* r = in.color(0).row(y);
        const unsigned short* g = in.color(1).row(y);
        const unsigned short* b = in.color(2).row(y);
        unsigned short* outR = out.color(0).row(y);
        unsigned short* outG = out.color(1).row(y);
        unsigned short* outB = out.color(2).row(y);
        for (int32_t x = 0; x < in.cols(); ++x) {
            // Factors below -1 take the values outside 0..65535: they are clamped.
            const Rgb v = saturate(r[x], g[x], b[x], k);
            // Results are truncated toward zero, not rounded, and negative results become 0.
            outR[x] = truncateTo16(v.r);
            outG[x] = truncateTo16(v.g);
            outB[x] = truncateTo16(v.b);
        }
    }
    copyPlanesFrom(3, in, out);
}

const char* const MonochromeCpuNode::kType = "Monochrome";

MonochromeCpuNode::MonochromeCpuNode(const ElementIdHashedString& id,
                                     const Brovik::ImgAlignment& alignment,
                                     Oxel::Memory::MemAllocator* allocator)
    : ColorCpuNode(id, alignment, allocator), MonochromeNodeBase(parameters, id) {
    weightRed.whenChanged(
        [this] { debug("MonochromeCpuNode set new red weight %f", weightRed.get()); });
    weightGreen.whenChanged(
        [this] { debug("MonochromeCpuNode set new green weight %f", weightGreen.get()); });
    weightBlue.whenChanged(
        [this] { debug("MonochromeCpuNode set new blue weight %f", weightBlue.get()); });
}

void MonochromeCpuNode::computeColors() {
    const Image& in = inPort.getData();
    // One plane is copied through, and zero or two planes fail. With three or more planes, planes
    // 0..2 are used as red, green and blue.
    if (in.colors() == 0 || in.colors() == 2) {
        throw ErrorValue("can't make a %d channel image monochrome", in.colors());
    }
    double wr = weightRed;
    double wg = weightGreen;
    double wb = weightBlue;
    // Normalising divides each weight by their sum, so a grey pixel keeps its level: weights 2, 1,
    // 1 become 0.5, 0.25, 0.25. A one-plane image skips this step, so a zero sum does not fail it.
    if (in.colors() > 1 && normalize) {
        const double sum = (wg + wr) + wb;
        if (sum == 0.0) {
            throw ErrorValue("can't normalise monochrome weights (%f, %f, %f): their sum is 0", wr,
                             wg, wb);
        }
        wr /= sum;
        wg /= sum;
        wb /= sum;
    }
    Image& out = produceOutput();
    // A one-plane image is copied only after the checks above, and its weights are never used.
    if (in.colors() == 1) {
        copyPlanesFrom(0, in, out);
        return;
    }
    for (int32_t y = 0; y < in.rows(); ++y) {
        const unsigned short* r = in.color(0).row(y);
        const unsigned short* g = in.color(1).row(y);
        const unsigned short* b = in.color(2).row(y);
        unsigned short* outR = out.color(0).row(y);
        unsigned short* outG = out.color(1).row(y);
        unsigned short* outB = out.color(2).row(y);
        for (int32_t x = 0; x < in.cols(); ++x) {
            // The same rounded, clamped luma is written to all three planes.
            const unsigned short luma = roundTo16((g[x] * wg + r[x] * wr) + b[x] * wb);
            outR[x] = luma;
            outG[x] = luma;
            outB[x] = luma;
        }
    }
    copyPlanesFrom(3, in, out);
}

const char* const ColorTemperatureCpuNode::kType = "ColorTemperature";

ColorTemperatureCpuNode::ColorTemperatureCpuNode(const ElementIdHashedString& id,
                                                 const Brovik::ImgAlignment& alignment,
                                                 Oxel::Memory::MemAllocator* allocator)
    : ColorCpuNode(id, alignment, allocator), ColorTemperatureNodeBase(parameters, id) {
    // The gains are recomputed when the temperature changes, so computeColors only reads factors.
    temperature.whenChanged([this] {
        debug("ColorTemperatureCpuNode set new color temperature %f", temperature.get());
        updateFactors();
        debug("ColorTemperatureCpuNode set new color temperature %f to (%f,%f,%f)",
              temperature.get(), factors.red, factors.green, factors.blue);
    });
}

void ColorTemperatureCpuNode::computeColors() {
    const Image& in = inPort.getData();
    Image& out = produceOutput();
    // Each of the first three planes is scaled about the offset by its own gain, with no shortcut
    // for unit gains.
    const double gains[3] = {factors.red, factors.green, factors.blue};
    for (int32_t p = 0; p < firstThreePlanes(in); ++p) {
        debug("ColorTemperatureCpuNode processing color channel %d: %dx%dx%d factor %f", p,
              in.colors(), in.rows(), in.cols(), gains[p]);
        scalePlane(in, out, p, gains[p], imageDataOffset);
    }
    copyPlanesFrom(3, in, out);
}

const char* const HighlightDesaturationCpuNode::kType = "HighlightDesaturation";

HighlightDesaturationCpuNode::HighlightDesaturationCpuNode(const ElementIdHashedString& id,
                                                           const Brovik::ImgAlignment& alignment,
                                                           Oxel::Memory::MemAllocator* allocator)
    : ColorCpuNode(id, alignment, allocator), HighlightDesaturationNodeBase(parameters, id) {}

void HighlightDesaturationCpuNode::computeColors() {
    const Image& in = inPort.getData();
    if (in.colors() < 3) {
        throw ErrorValue("number of colors to small (%d), must be 3 at least", in.colors());
    }
    const double dark = darkThreshold;
    const double low = lowThreshold;
    const double mid = midThreshold;
    const double high = highThreshold;
    // Equal neighbouring thresholds are accepted. The ramp between them is then empty, so its
    // division is never reached.
    if (dark > low || low > mid || mid > high) {
        throw ErrorValue("thresholds (%f, %f,%f,%f) are not monotone", dark, low, mid, high);
    }
    Image& out = produceOutput();
    debug(
        "HighlightDesaturationCpuNode processing %dx%dx%d, w=(%f,%f,%f) "
        "dark,low,mid,high=(%f,%f,%f,%f)",
        in.colors(), in.rows(), in.cols(), lumaWeightRed, lumaWeightGreen, lumaWeightBlue, dark,
        low, mid, high);
    // The weights are multiplied by 2^-16, so the thresholds are compared against the weighted sum
    // divided by 65536.
    const double wr = lumaWeightRed * 1.52587890625e-05;
    const double wg = lumaWeightGreen * 1.52587890625e-05;
    const double wb = lumaWeightBlue * 1.52587890625e-05;
    for (int32_t y = 0; y < in.rows(); ++y) {
        const unsigned short* r = in.color(0).row(y);
        const unsigned short* g = in.color(1).row(y);
        const unsigned short* b = in.color(2).row(y);
        unsigned short* outR = out.color(0).row(y);
        unsigned short* outG = out.color(1).row(y);
        unsigned short* outB = out.color(2).row(y);
        for (int32_t x = 0; x < in.cols(); ++x) {
            const double luma = r[x] * wr + g[x] * wg + b[x] * wb;
            double t;
            // t is the share of grey in the result: 1 below dark and from high on, 0 from low to
            // mid, with linear ramps in between. With dark 0.1, low 0.2 and luma 0.15, t = 0.5.
            if (luma < dark) {
                t = 1.0;
            } else if (luma < low) {
                t = (low - luma) / (low - dark);
            } else if (luma <= mid) {
                t = 0.0;
            } else if (luma < high) {
                t = (luma - mid) / (high - mid);
            } else {
                t = 1.0;
            }
            // Multiplying by 65536 undoes the scaling of the weights. At t = 1, all three channels
            // take the same grey value.
            const double grey = t * luma * 65536.0;
            outR[x] = roundTo16((1.0 - t) * r[x] + grey);
            outG[x] = roundTo16((1.0 - t) * g[x] + grey);
            outB[x] = roundTo16((1.0 - t) * b[x] + grey);
        }
    }
    copyPlanesFrom(3, in, out);
}
