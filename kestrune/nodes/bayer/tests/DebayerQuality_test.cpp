/*
 * Measures how faithful each debayer method is. A harness node is set to the method and demosaics
 * a 96x128 mosaic made from a synthetic scene. Its output is scored by CPSNR against a reference
 * rendered at the output's own size, with an 8-pixel border left out. Every method must reach a
 * per-scene floor. A second test checks that one mix method beats a plain bilinear run on the same
 * scaled mosaic.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "nodes/bayer/NodeImgProcDeBayering.h"
#include "nodes/bayer/tests/BayerNodeHarness.h"
#include "nodes/bayer/tests/BayerScenes.h"

namespace {

using bayer_test::Image;
using Harness = bayer_test::NodeHarness<NodeImgProcDeBayering>;

constexpr int32_t kRows = 96;
constexpr int32_t kCols = 128;
constexpr int32_t kBorder = 8;

// The input pixels one output pixel stands for.
double scaleOf(const std::string& method) {
    // Bilinear and Separate give one output pixel per 2 input pixels along each side, and the
    // HighSpeedA pair one per 1.5. All other methods keep the full size.
    if (method == "Bilinear" || method == "Separate") {
        return 2.0;
    }
    if (method == "HighSpeedA" || method == "HighSpeedACam") {
        return 1.5;
    }
    return 1.0;
}

double measure(const std::string& method, const bayer_test::Scene& scene) {
    Harness h;
    EXPECT_EQ(h.send("DebayerMethod", method).returnType, Node::Handled);
    h.setInput(bayer_test::mosaicOf(scene, kRows, kCols));
    const Image& out = h.run();
    const double scale = scaleOf(method);
    // The reference is rendered directly at the output size with the method's scale, so half-size
    // and two-thirds-size outputs are compared with a scene sampled the same way.
    const Image reference = bayer_test::referenceOf(scene, out.rows(), out.cols(), scale);
    return bayer_test::cpsnr(out, reference, kBorder);
}

// Floors in dB, 1 dB or so below what each method measured on these scenes
// (zone plate, slanted edges, colour patches, gradient; 8-pixel border out).
// The colour patches' hard steps keep every method near 21-27 dB.
struct Floors {
    // The field order must match the order bayer_test::scenes returns, because floor[s] is indexed
    // by scene position.
    double zonePlate, edges, patches, gradient;
};
const std::map<std::string, Floors>& floors() {
    static const std::map<std::string, Floors> table{
        {"Q50", {32, 40, 23, 83}},
        {"NearestRel", {37, 46, 23, 45}},
        {"NearestRelFast", {37, 46, 23, 45}},
        {"NearestRel-12bit-orig", {37, 46, 23, 45}},
        {"Bilinear", {24, 35, 26, 53}},
        {"Separate", {22, 33, 26, 49}},
        {"HighSpeedA", {34, 39, 22, 58}},
        {"HighSpeedACam", {31, 39, 23, 70}},
        {"ZOK-OXEL-1A", {34, 45, 21, 72}},
        {"ZOK-OXEL-1B", {35, 45, 22, 72}},
        {"ZOK-OXEL-mix-1A", {36, 52, 21, 79}},
        {"ZOK-OXEL-mix-1B", {36, 52, 21, 79}},
        {"ZOK-OXEL-mix-1C", {39, 52, 20, 80}},
        {"ZOK-OXEL-sharp", {35, 52, 19, 68}},
        {"ZOK-OXEL-hw", {30, 42, 21, 64}},
        {"VerySimple", {18, 31, 23, 46}},
    };
    return table;
}

TEST(DebayerQuality, EveryMethodOverItsFloorOnEveryScene) {
    const std::vector<bayer_test::NamedScene> scenes = bayer_test::scenes(kRows, kCols);
    for (const std::string& method : debayerMethodNames()) {
        // at() throws for a method name that has no entry, so adding a method requires adding its
        // floors here.
        const Floors& f = floors().at(method);
        const double floor[4] = {f.zonePlate, f.edges, f.patches, f.gradient};
        for (size_t s = 0; s < scenes.size(); ++s) {
            const double value = measure(method, scenes[s].scene);
            EXPECT_GE(value, floor[s]) << method << " on " << scenes[s].name;
        }
    }
}

TEST(DebayerQuality, MixOneBBeatsPlainBilinear) {
    const std::vector<bayer_test::NamedScene> scenes = bayer_test::scenes(kRows, kCols);
    // Only the first two scenes are used, which by the Floors order are the zone plate and the
    // edges.
    for (size_t s : {size_t{0}, size_t{1}}) {
        Image mosaic = bayer_test::mosaicOf(scenes[s].scene, kRows, kCols);
        Image scaled = bayer_test::copyOf(mosaic);
        // The baseline gets the mosaic multiplied by 16 by hand, matching the scaling the node
        // applies to its input before demosaicing at the default depth.
        scaled.color(0).scale(16);
        const Image reference = bayer_test::referenceOf(scenes[s].scene, kRows, kCols, 1.0);
        const double bilinear =
            bayer_test::cpsnr(bayer_test::plainBilinear(scaled), reference, kBorder);
        // measure runs the node on its own unscaled mosaic, so both sides start from the same
        // samples.
        const double mix = measure("ZOK-OXEL-mix-1B", scenes[s].scene);
        EXPECT_GT(mix, bilinear) << scenes[s].name;
    }
}

}  // namespace
