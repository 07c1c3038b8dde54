/*
 * Corrects dead pixels on a single-plane Bayer mosaic on the CPU. Any sample equal to 65535 counts
 * as marked dead. compute copies the input's first channel into a new one-channel output and hands
 * it to correctDeadPixels, which runs the chosen method's kernel. Kernels scan the interior, five
 * pixels in from each edge. Each gathers eight same-colour neighbours at one or two pixels'
 * distance and replaces marked pixels with an estimate: the neighbour nearest the mean, a
 * direction chosen by gradients, or a median of colour differences. The dynamic method also resets
 * strict local extremes to 32768. Kernel errors are logged and rethrown with the node's id added.
 */
#include "nodes/bayer/BayerDeadPixelCpuNode.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "nodes/bayer/BayerPattern.h"

const char* const BayerDeadPixelCpuNode::kType = "BayerDeadPixel";

namespace {

// The marker is also the largest sample value, so a truly saturated pixel is treated as dead too.
constexpr int32_t kMarked = 65535;
// The widest read is 3 pixels away (a nine-point site at 2 plus its diagonal at 1), so a margin of
// 5 keeps every read inside the plane; a plane under 11 pixels in either direction is not scanned.
constexpr int32_t kMargin = 5;

// N, NW, NE, W, E, SW, SE, S.
enum { N = 0, NW, NE, W, E, SW, SE, S };
// Green sites of a Bayer mosaic sit one step away diagonally and two steps away straight; each row
// follows the enum order.
constexpr int kGreenOffsets[8][2] = {{-2, 0}, {-1, -1}, {-1, 1}, {0, -2},
                                     {0, 2},  {1, -1},  {1, 1},  {2, 0}};
// Red and blue sites of one colour sit two steps away in all eight directions.
constexpr int kRedBlueOffsets[8][2] = {{-2, 0}, {-2, -2}, {-2, 2}, {0, -2},
                                       {0, 2},  {2, -2},  {2, 2},  {2, 0}};
constexpr int kDiagonalOffsets[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

using Plane = Brovik::matrix<unsigned short>;

char letterAt(const std::string& pattern, int32_t y, int32_t x) {
    // The pattern gives the 2x2 cell's letters row by row and must hold at least four: y = 3, x =
    // 4 selects index 2*1 + 0 = 2, the third letter.
    return pattern[static_cast<size_t>(2 * (y & 1) + (x & 1))];
}

void neighbours(const Plane& plane, int32_t y, int32_t x, bool green, int32_t v[8]) {
    const int(*offsets)[2] = green ? kGreenOffsets : kRedBlueOffsets;
    for (int i = 0; i < 8; ++i) {
        v[i] = plane(y + offsets[i][0], x + offsets[i][1]);
    }
}

// Averages only unmarked neighbours, truncating; {100, 200, six marked} gives 150. When all are
// marked, the result is 0.
int32_t meanOf(const int32_t v[8]) {
    int32_t sum = 0;
    int32_t count = 0;
    for (int i = 0; i < 8; ++i) {
        if (v[i] != kMarked) {
            sum += v[i];
            ++count;
        }
    }
    return count > 0 ? sum / count : 0;
}

int32_t nearestToMean(const int32_t v[8]) {
    // Returns the unmarked neighbour closest to the mean, not the mean itself. {100, 200, 400} has
    // mean 233, so 200 is returned. Ties keep the first in N..S order, and when all are marked the
    // pixel stays marked.
    const int32_t m = meanOf(v);
    int32_t best = -1;
    int32_t bestDistance = 0;
    for (int i = 0; i < 8; ++i) {
        if (v[i] == kMarked) {
            continue;
        }
        const int32_t distance = std::abs(v[i] - m);
        if (best < 0 || distance < bestDistance) {
            best = v[i];
            bestDistance = distance;
        }
    }
    return best < 0 ? kMarked : best;
}

// Strict: every difference non-zero and of one sign, so that a flat area is
// no extreme.
bool isExtreme(const int32_t v[8], int32_t c) {
    // A neighbour equal to c clears both flags.
    bool above = true;
    bool below = true;
    for (int i = 0; i < 8; ++i) {
        above = above && v[i] > c;
        below = below && v[i] < c;
    }
    return above || below;
}

// Diagonals are filled from their two axis neighbours first; the axis fills then average
// diagonals, which may have just been filled. An entry stays marked when both its sources are
// marked.
void repair(int32_t v[8]) {
    auto fill = [&](int target, int a, int b) {
        if (v[target] == kMarked && v[a] != kMarked && v[b] != kMarked) {
            v[target] = (v[a] + v[b]) / 2;
        }
    };
    fill(NW, N, W);
    fill(NE, N, E);
    fill(SW, S, W);
    fill(SE, S, E);
    fill(N, NW, NE);
    fill(W, NW, SW);
    fill(E, NE, SE);
    fill(S, SW, SE);
}

struct Estimates {
    int32_t h, v, d1, d2;
};

Estimates estimatesOf(const int32_t v[8]) {
    // h averages W and E, v averages N and S, d1 averages NW and SE, d2 averages NE and SW.
    return {(v[W] + v[E]) / 2, (v[N] + v[S]) / 2, (v[NW] + v[SE]) / 2, (v[NE] + v[SW]) / 2};
}

int32_t gradientEstimate(int32_t v[8]) {
    // Each direction's error is how far the perpendicular pair sits from that direction's
    // estimate. The larger error wins within the axes, then within the diagonals, then between the
    // two. Ties go to h, to d1, then to the diagonal. With W = E = 100, N = S = 200 and every
    // diagonal 150, eH = eV = 200 (tie, so h), eD1 = eD2 = 0, and 100 is returned.
    repair(v);
    const Estimates e = estimatesOf(v);
    const int32_t eH = std::abs(v[N] - e.h) + std::abs(v[S] - e.h);
    const int32_t eV = std::abs(v[W] - e.v) + std::abs(v[E] - e.v);
    const int32_t eD1 = std::abs(v[NE] - e.d1) + std::abs(v[SW] - e.d1);
    const int32_t eD2 = std::abs(v[NW] - e.d2) + std::abs(v[SE] - e.d2);
    const std::pair<int32_t, int32_t> axis =
        eV > eH ? std::make_pair(e.v, eV) : std::make_pair(e.h, eH);
    const std::pair<int32_t, int32_t> diagonal =
        eD2 > eD1 ? std::make_pair(e.d2, eD2) : std::make_pair(e.d1, eD1);
    return axis.second > diagonal.second ? axis.first : diagonal.first;
}

int32_t meanGradientEstimate(int32_t v[8]) {
    // Each gradient is the larger of the two side-sum difference and the direct pair difference. q
    // scales by 1.25, so one direction wins only when its gradient is over 25% below the other's;
    // otherwise their estimates are averaged. gH = 8, gV = 20: q(8) = 10 < 20, so h is used. gH =
    // 16, gV = 18: q(16) = 20 >= 18 and q(18) = 22 >= 16, so they are averaged. The same test then
    // chooses between the axis and diagonal results.
    repair(v);
    const Estimates e = estimatesOf(v);
    const int32_t gH =
        std::max(std::abs((v[W] + v[NW] + v[SW]) - (v[E] + v[NE] + v[SE])), std::abs(v[W] - v[E]));
    const int32_t gV =
        std::max(std::abs((v[N] + v[NW] + v[NE]) - (v[S] + v[SW] + v[SE])), std::abs(v[N] - v[S]));
    const int32_t gD1 =
        std::max(std::abs((v[N] + v[NW] + v[W]) - (v[S] + v[SE] + v[E])), std::abs(v[NW] - v[SE]));
    const int32_t gD2 =
        std::max(std::abs((v[N] + v[NE] + v[E]) - (v[S] + v[SW] + v[W])), std::abs(v[NE] - v[SW]));
    auto q = [](int32_t g) { return (g * 10) / 8; };
    int32_t axis = e.h;
    int32_t axisGradient = gH;
    if (q(gH) >= gV) {
        if (q(gV) >= gH) {
            axis = (e.v + e.h) / 2;
            axisGradient = (gV + gH) / 2;
        } else {
            axis = e.v;
            axisGradient = gV;
        }
    }
    int32_t diagonal = e.d1;
    int32_t diagonalGradient = gD1;
    if (q(gD1) >= gD2) {
        if (q(gD2) >= gD1) {
            diagonal = (e.d2 + e.d1) / 2;
            diagonalGradient = (gD2 + gD1) / 2;
        } else {
            diagonal = e.d2;
            diagonalGradient = gD2;
        }
    }
    if (q(axisGradient) < diagonalGradient) {
        return axis;
    }
    if (q(diagonalGradient) < axisGradient) {
        return diagonal;
    }
    return (diagonal + axis) / 2;
}

int32_t farthestFromMeanEstimate(int32_t v[8]) {
    // The mean is taken before repair, so it covers only unmarked neighbours. Within each pair,
    // the estimate farther from that mean is used: ties go to v and to d2, and an overall tie to
    // the diagonal.
    const int32_t m = meanOf(v);
    repair(v);
    const Estimates e = estimatesOf(v);
    const int32_t dH = std::abs(e.h - m);
    const int32_t dV = std::abs(e.v - m);
    const int32_t dD1 = std::abs(e.d1 - m);
    const int32_t dD2 = std::abs(e.d2 - m);
    const std::pair<int32_t, int32_t> axis =
        dH <= dV ? std::make_pair(e.v, dV) : std::make_pair(e.h, dH);
    const std::pair<int32_t, int32_t> diagonal =
        dD1 <= dD2 ? std::make_pair(e.d2, dD2) : std::make_pair(e.d1, dD1);
    return axis.second > diagonal.second ? axis.first : diagonal.first;
}

// Visits the scan area: rows and columns kMargin .. size - kMargin - 1.
template <class Visit>
void scan(Plane& plane, int32_t step, Visit&& visit) {
    // Starting at 5 with step 2 visits only odd rows and columns, so a step-2 scan touches one
    // position of the 2x2 Bayer cell.
    const int32_t rows = plane.rows();
    const int32_t cols = plane.cols();
    for (int32_t y = kMargin; y <= rows - kMargin - 1; y += step) {
        for (int32_t x = kMargin; x <= cols - kMargin - 1; x += step) {
            visit(y, x);
        }
    }
}

int32_t diagonalMean(const Plane& plane, int32_t y, int32_t x) {
    // Unlike meanOf, returns the marker when all four diagonals are marked, so callers can tell
    // "no data" apart from zero.
    int32_t sum = 0;
    int32_t count = 0;
    for (const auto& offset : kDiagonalOffsets) {
        const int32_t value = plane(y + offset[0], x + offset[1]);
        if (value != kMarked) {
            sum += value;
            ++count;
        }
    }
    return count > 0 ? sum / count : kMarked;
}

}  // namespace

// ---- PixelMedian ----

namespace {

// Compare-and-swap that leaves the smaller value in a; the sorting networks below are built from
// it.
inline void sortPair(int32_t& a, int32_t& b) {
    if (a > b) {
        std::swap(a, b);
    }
}

}  // namespace

int PixelMedian::median(int32_t* p, int n) {
    // An even count drops its last value, and counts above nine use only the first nine. n = 2
    // returns p[0]; n = 0 gives -1 and returns 0. The networks reorder p in place.
    int m = n % 2 == 1 ? n : n - 1;
    m = std::min(m, 9);
    switch (m) {
        case 1:
            return p[0];
        case 3:
            sortPair(p[0], p[1]);
            sortPair(p[1], p[2]);
            sortPair(p[0], p[1]);
            return p[1];
        case 5:
            sortPair(p[0], p[1]);
            sortPair(p[3], p[4]);
            sortPair(p[0], p[3]);
            sortPair(p[1], p[4]);
            sortPair(p[1], p[2]);
            sortPair(p[2], p[3]);
            sortPair(p[1], p[2]);
            return p[2];
        case 7:
            sortPair(p[0], p[5]);
            sortPair(p[0], p[3]);
            sortPair(p[1], p[6]);
            sortPair(p[2], p[4]);
            sortPair(p[0], p[1]);
            sortPair(p[3], p[5]);
            sortPair(p[2], p[6]);
            sortPair(p[2], p[3]);
            sortPair(p[3], p[6]);
            sortPair(p[4], p[5]);
            sortPair(p[1], p[4]);
            sortPair(p[1], p[3]);
            sortPair(p[3], p[4]);
            return p[3];
        case 9:
            sortPair(p[1], p[2]);
            sortPair(p[4], p[5]);
            sortPair(p[7], p[8]);
            sortPair(p[0], p[1]);
            sortPair(p[3], p[4]);
            sortPair(p[6], p[7]);
            sortPair(p[1], p[2]);
            sortPair(p[4], p[5]);
            sortPair(p[7], p[8]);
            sortPair(p[0], p[3]);
            sortPair(p[5], p[8]);
            sortPair(p[4], p[7]);
            sortPair(p[3], p[6]);
            sortPair(p[1], p[4]);
            sortPair(p[2], p[5]);
            sortPair(p[4], p[7]);
            sortPair(p[4], p[2]);
            sortPair(p[6], p[4]);
            sortPair(p[4], p[2]);
            return p[4];
        default:
            return 0;
    }
}

// ---- kernels ----

void BayerDeadPixelQ51Cpu::run(Plane& plane, const std::string& pattern) {
    // The first pass fills marked green sites from their diagonal greens. A site whose four
    // diagonals are all marked gets the marker back and stays marked. The second pass then sees
    // the greens already filled.
    scan(plane, 1, [&](int32_t y, int32_t x) {
        if (plane(y, x) == kMarked && letterAt(pattern, y, x) == 'G') {
            plane(y, x) = static_cast<unsigned short>(diagonalMean(plane, y, x));
        }
    });
    scan(plane, 1, [&](int32_t y, int32_t x) {
        if (plane(y, x) != kMarked || letterAt(pattern, y, x) == 'G') {
            return;
        }
        int32_t v[8];
        neighbours(plane, y, x, false, v);
        // A provisional fill from same-colour neighbours lets the centre's own difference (offset
        // 0, 0) count in the nine-point set below instead of being skipped as marked.
        plane(y, x) = static_cast<unsigned short>(meanOf(v));
        static const int kNine[9][2] = {{-2, 0}, {-2, -2}, {-2, 2}, {0, -2}, {0, 0},
                                        {0, 2},  {2, -2},  {2, 2},  {2, 0}};
        int32_t differences[9];
        int count = 0;
        for (const auto& offset : kNine) {
            const int32_t py = y + offset[0];
            const int32_t px = x + offset[1];
            const int32_t value = plane(py, px);
            const int32_t mean = diagonalMean(plane, py, px);
            if (value != kMarked && mean != kMarked) {
                // The difference between each same-colour site and its diagonal mean, over up to
                // nine sites; sites where either value is marked are left out.
                differences[count++] = value - mean;
            }
        }
        const int32_t g = diagonalMean(plane, y, x);
        // The median difference is added to this site's diagonal mean: differences {10, -5, 3}
        // give median 3, and g = 1000 gives 1003. With no usable site, median returns 0 and the
        // result is g.
        const int32_t result = median(differences, count) + g;
        // Clamped to the 16-bit range; a result of 65535 leaves the pixel looking marked to later
        // reads.
        plane(y, x) = static_cast<unsigned short>(std::min(std::max(result, 0), 65535));
    });
}

void correctDeadPixels(int32_t method, Plane& plane, const std::string& pattern) {
    using Base = BayerDeadPixelNodeBase;
    // MarkDeadPixel and TorvaStatic share the nearest-to-mean fill, and the three gradient methods
    // share one scan.
    switch (method) {
        case Base::MarkDeadPixel:
        case Base::TorvaStatic:
            scan(plane, 1, [&](int32_t y, int32_t x) {
                if (plane(y, x) == kMarked) {
                    int32_t v[8];
                    neighbours(plane, y, x, letterAt(pattern, y, x) == 'G', v);
                    plane(y, x) = static_cast<unsigned short>(nearestToMean(v));
                }
            });
            break;
        case Base::TorvaDynamic:
            // Marked pixels are filled as in the static method. Any other pixel is compared with
            // both the green and the red/blue neighbour sets, whatever its colour. After a reset
            // to 32768 by the first set, the second check compares against 32768.
            scan(plane, 2, [&](int32_t y, int32_t x) {
                int32_t v[8];
                if (plane(y, x) == kMarked) {
                    neighbours(plane, y, x, letterAt(pattern, y, x) == 'G', v);
                    plane(y, x) = static_cast<unsigned short>(nearestToMean(v));
                    return;
                }
                neighbours(plane, y, x, true, v);
                if (isExtreme(v, plane(y, x))) {
                    plane(y, x) = 32768;
                }
                neighbours(plane, y, x, false, v);
                if (isExtreme(v, plane(y, x))) {
                    plane(y, x) = 32768;
                }
            });
            break;
        case Base::TorvaStaticGradient:
        case Base::TorvaStaticMeanGrad:
        case Base::TorvaStaticExp:
            scan(plane, 1, [&](int32_t y, int32_t x) {
                if (plane(y, x) != kMarked) {
                    return;
                }
                int32_t v[8];
                neighbours(plane, y, x, letterAt(pattern, y, x) == 'G', v);
                // Picks the estimator by method; the clamp keeps a marker or an out-of-range
                // average within 0..65535.
                const int32_t value = method == Base::TorvaStaticGradient ? gradientEstimate(v)
                                      : method == Base::TorvaStaticMeanGrad
                                          ? meanGradientEstimate(v)
                                          : farthestFromMeanEstimate(v);
                plane(y, x) = static_cast<unsigned short>(std::min(std::max(value, 0), 65535));
            });
            break;
        case Base::Q51Static: {
            BayerDeadPixelQ51Cpu q51;
            q51.run(plane, pattern);
            break;
        }
        default:
            // An unknown method throws here; compute catches it and adds the node's id.
            throw ErrorValue("internal error:  invalid method %d", method);
    }
}

// ---- the node ----

BayerDeadPixelCpuNode::BayerDeadPixelCpuNode(const ElementIdHashedString& id,
                                             const Brovik::ImgAlignment& alignment,
                                             Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcMonadic(id, alignment, allocator, DataAccessRead, true),
      BayerDeadPixelNodeBase(parameters, id),
      maskPort(this, "mask") {
    // Registers the mask as a read-only in port so it can be linked like the image input.
    maskPort.dataAccessPolicy = DataAccessRead;
    ports().add(maskPort);
}

void BayerDeadPixelCpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        const Image& in = inPort.getData();
        // An image without channels is refused before an output is made.
        if (in.colors() < 1) {
            throw ErrorValue("input image is empty");
        }
        // The output has one channel the size of the input; only channel 0 of the input is copied
        // and corrected.
        Image& out = produceImage(outPort, 1, in.rows(), in.cols());
        Brovik::matcopy(out.color(0), in.color(0));
        correctDeadPixels(method, out.color(0), pattern);
        // The input's metadata pass to the output unchanged.
        outPort.setMetaData(inPort.getMetaData());
    } catch (const ErrorValue& failure) {
        error("process failed: %s", failure.getMsg().c_str());
        // The caught error is const, so a copy carries the added message naming this node.
        ErrorValue wrapped = failure;
        throw wrapped.addMessage("Processing failed in node %s", getId().toString().c_str());
    }
}
