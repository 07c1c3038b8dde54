#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nodes/bayer/tests/MosaicImages.h"

// Synthetic scenes with known colours, their GRBG mosaics, references at an
// output size, and the colour PSNR that compares a result with them.
namespace bayer_test {

// Red, green, blue in 0..1 at a (continuous) position in input pixels.
using Scene = std::function<std::array<double, 3>(double y, double x)>;

struct NamedScene {
    const char* name;
    Scene scene;
};

inline std::vector<NamedScene> scenes(int32_t rows, int32_t cols) {
    const double size = std::max(rows, cols);
    return {
        {"zone plate",
         [size](double y, double x) {
             const double dy = y - size / 2;
             const double dx = x - size / 2;
             const double v =
                 0.5 + 0.4 * std::cos(3.14159265358979 * (dx * dx + dy * dy) / (4 * size));
             return std::array<double, 3>{v, v, v};
         }},
        {"slanted edges",
         [](double y, double x) {
             const double t =
                 std::tanh((x - 0.2 * y - 20.0) * 1.5) + std::tanh((y + 0.15 * x - 40.0) * 1.5);
             const double v = 0.5 + 0.2 * t;
             return std::array<double, 3>{v, 0.9 * v + 0.05, 0.8 * v + 0.1};
         }},
        {"colour patches",
         [](double y, double x) {
             static const double colours[6][3] = {{0.8, 0.2, 0.2}, {0.2, 0.7, 0.2},
                                                  {0.2, 0.3, 0.8}, {0.7, 0.7, 0.2},
                                                  {0.6, 0.3, 0.6}, {0.4, 0.4, 0.4}};
             const int patch = (static_cast<int>(y / 16) * 3 + static_cast<int>(x / 16)) % 6;
             return std::array<double, 3>{colours[patch][0], colours[patch][1], colours[patch][2]};
         }},
        {"gradient",
         [rows, cols](double y, double x) {
             return std::array<double, 3>{0.1 + 0.8 * x / cols, 0.1 + 0.8 * y / rows,
                                          0.9 - 0.4 * (x + y) / (rows + cols)};
         }},
    };
}

// The scene's 12-bit GRBG mosaic (0..4095), one plane.
inline Image mosaicOf(const Scene& scene, int32_t rows, int32_t cols) {
    Image mosaic = makeImage(1, rows, cols);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            const std::array<double, 3> rgb = scene(r, c);
            const int colour = (r % 2 == 0) ? (c % 2 == 0 ? 1 : 0) : (c % 2 == 0 ? 2 : 1);
            mosaic.color(0)(r, c) = static_cast<uint16_t>(std::lround(rgb[colour] * 4095.0));
        }
    }
    return mosaic;
}

// The scene at an output size: each output pixel averages the scene over
// the input area it stands for (4 x 4 samples of it), in 16-bit units.
inline Image referenceOf(const Scene& scene, int32_t outRows, int32_t outCols, double scale) {
    Image reference = makeImage(3, outRows, outCols);
    for (int32_t r = 0; r < outRows; ++r) {
        for (int32_t c = 0; c < outCols; ++c) {
            double sum[3] = {0, 0, 0};
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) {
                    const double y = (r + (i + 0.5) / 4) * scale - 0.5;
                    const double x = (c + (j + 0.5) / 4) * scale - 0.5;
                    const std::array<double, 3> rgb = scene(y, x);
                    for (int k = 0; k < 3; ++k) {
                        sum[k] += rgb[k];
                    }
                }
            }
            for (int k = 0; k < 3; ++k) {
                reference.color(k)(r, c) =
                    static_cast<uint16_t>(std::lround(sum[k] / 16 * 65520.0));
            }
        }
    }
    return reference;
}

// Colour PSNR over all three planes, `border` pixels on each side left out.
inline double cpsnr(const Image& result, const Image& reference, int32_t border) {
    double squares = 0;
    int64_t count = 0;
    for (int32_t k = 0; k < 3; ++k) {
        for (int32_t r = border; r < reference.rows() - border; ++r) {
            for (int32_t c = border; c < reference.cols() - border; ++c) {
                const double d = double(result.color(k)(r, c)) - reference.color(k)(r, c);
                squares += d * d;
                ++count;
            }
        }
    }
    if (count == 0 || squares == 0) {
        return 99.0;
    }
    return 10.0 * std::log10(65535.0 * 65535.0 / (squares / count));
}

// Plain bilinear demosaic of a mosaic (16-bit samples) in the given pattern
// (upper case, GRBG by default), full size, with mirrored borders or, with
// repeatEdges, the edge samples repeated: the baseline the directional methods
// should beat, and what the GPU's "Q50" computes.
inline Image plainBilinear(const Image& mosaic, const std::string& pattern = "GRBG",
                           bool repeatEdges = false) {
    const int32_t rows = mosaic.rows();
    const int32_t cols = mosaic.cols();
    auto at = [&](int32_t r, int32_t c) {
        if (repeatEdges) {
            r = std::min(std::max(r, 0), rows - 1);
            c = std::min(std::max(c, 0), cols - 1);
        } else {
            r = r < 0 ? -r : (r >= rows ? 2 * rows - 2 - r : r);
            c = c < 0 ? -c : (c >= cols ? 2 * cols - 2 - c : c);
        }
        return static_cast<double>(mosaic.color(0)(r, c));
    };
    auto colourAt = [&pattern](int32_t r, int32_t c) {
        const char letter = pattern[static_cast<size_t>(2 * r + c)];
        return letter == 'R' ? 0 : letter == 'G' ? 1 : 2;
    };
    Image out = makeImage(3, rows, cols);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            for (int k = 0; k < 3; ++k) {
                double sum = 0;
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (colourAt((r + dy + 2) % 2, (c + dx + 2) % 2) == k) {
                            sum += at(r + dy, c + dx);
                            ++n;
                        }
                    }
                }
                if (colourAt(r % 2, c % 2) == k) {
                    sum = at(r, c);
                    n = 1;
                }
                out.color(k)(r, c) = static_cast<uint16_t>(std::lround(sum / n));
            }
        }
    }
    return out;
}

}  // namespace bayer_test
