/*
 * Tests the three GPU downscale nodes built by DownScaleNodesPlugin. Each node's output on noise,
 * step and constant fixtures is compared with the CPU result of the filter set the node built:
 * applyFilterSet for both axes, oneAxis for a single direction. make() creates a node and connects
 * it to source0; upload() fills source0; run() marks new data and calls process; download() reads
 * the output texture back. mFilterSet is only copied after a first frame, because the node fills
 * it while processing. Further tests cover output sizes, pass-through, reuse of GL objects and
 * retrying failed builds.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/tests/TempFiles.h"
#include "core/tests/ThrownMessage.h"
#include "nodes/scale/DownScale32GpuNode.h"
#include "nodes/scale/DownScaleFilterFileGpuNode.h"
#include "nodes/scale/DownScaleGpuNode.h"
#include "nodes/scale/DownScaleNodesPlugin.h"
#include "nodes/scale/MultiphaseFilterSetApply.h"
#include "nodes/scale/tests/GpuNodeHarness.h"
#include "nodes/scale/tests/ScaleTestImages.h"

namespace {

using scale_nodes_test::Image;
using ::testing::HasSubstr;

// The coefficients are divided by the scale factor when loaded;
// DownScaleFilterFileAgreesWithItsCpuTwin expects 364 / 512 at phase 0, tap 4.
const char* const kThreeToTwoFile =
    "<filters><multiphasefilterset name=\"q\">"
    "<scalefactor>512</scalefactor><numphases>2</numphases><numtabs>9</numtabs>"
    "<pivot>4</pivot><instep>3</instep><outstep>2</outstep><coordoffs>1</coordoffs>"
    "<steps>2,1</steps>"
    "<filters>4,11,-71,49,364,228,-61,-26,14,14,-26,-61,228,364,49,-71,11,4</filters>"
    "</multiphasefilterset></filters>";

// At 3:2 this size becomes 480 x 270, the size DownScale32AgreesWithItsCpuTwin checks.
constexpr int32_t kWidth = 720;
constexpr int32_t kHeight = 405;

struct Fixture {
    const char* name;
    Image image;
    // A constant field passes any kernel unchanged.
    bool exact;
};

std::vector<Fixture> fixtures() {
    return {
        {"noise", scale_test::noiseImage(3, kHeight, kWidth), false},
        // Quadrants of 0 and 65535: steps in both directions, where the
        // negative lobes overshoot and are clamped.
        {"step",
         scale_test::makeImage(3, kHeight, kWidth,
                               [](int32_t, int32_t r, int32_t c) {
                                   // The condition is an exclusive or of the two halves, so
                                   // diagonal quadrants match and every edge between quadrants is
                                   // a full-scale step.
                                   return static_cast<unsigned short>(
                                       (c >= kWidth / 2) != (r >= kHeight / 2) ? 65535 : 0);
                               }),
         false},
        {"constant", scale_test::constantImage(3, kHeight, kWidth, 40000), true},
    };
}

// The set along one axis only, by the rule of the CPU filter (nearest end
// outside the input, +0.5 and truncation, clamped): the single-direction
// reference, which the CPU twin has not.
Image oneAxis(const Image& input, const MultiphaseFilterSet& set, bool horizontal) {
    const int32_t length = horizontal ? input.cols() : input.rows();
    // Only the chosen axis is shortened, to the set's outputLength; the other axis keeps its size.
    const int32_t reduced = static_cast<int32_t>(set.outputLength(length));
    Image out(input.colors(), horizontal ? input.rows() : reduced,
              horizontal ? reduced : input.cols(), Brovik::ImgAlignment(),
              scale_nodes_test::heap());
    for (int32_t p = 0; p < input.colors(); ++p) {
        for (int32_t r = 0; r < out.rows(); ++r) {
            for (int32_t c = 0; c < out.cols(); ++c) {
                const int32_t x = horizontal ? c : r;
                // For the 3:2 file (instep 3, outstep 2, coordoffs 1, pivot 4), x = 1 gives phase
                // 1 and centre (3 + 1) / 2 = 2, so it reads indices -2..6, clamped to 0..6. This
                // matches the second output of the CPU engine's pair.
                const int32_t phase = x % set.mNumPhases;
                const int32_t centre = (x * set.mInStep + set.mCoordOffset) / set.mOutStep;
                double sum = 0.0;
                for (int32_t t = 0; t < set.mNumTabs; ++t) {
                    const int32_t at = std::min(length - 1, std::max(0, centre - set.mPivot + t));
                    sum += set.mFilters(phase, t) *
                           (horizontal ? input.color(p)(r, at) : input.color(p)(at, c));
                }
                out.color(p)(r, c) =
                    static_cast<unsigned short>(std::min(65535.0, std::max(0.0, sum + 0.5)));
            }
        }
    }
    return out;
}

class DownScaleGpuNodesTest : public scale_nodes_test::GpuNodeTest {
protected:
    static const DownScaleNodesPlugin& downScalePlugin() {
        // One plugin instance is shared by every test.
        static const DownScaleNodesPlugin instance;
        return instance;
    }

    template <class NodeType>
    std::unique_ptr<NodeType> make(const char* type) {
        // The node stays owned by `made` until the cast succeeds, so a node of the wrong type is
        // deleted; after release() only the returned pointer owns it.
        std::unique_ptr<Node> made(
            downScalePlugin().createGpuNode(type, ElementIdHashedString(type, "g"), &context));
        auto* node = dynamic_cast<NodeType*>(made.get());
        EXPECT_NE(node, nullptr) << type;
        if (node == nullptr) {
            return nullptr;
        }
        made.release();
        node->inPort.connect(&source0);
        return std::unique_ptr<NodeType>(node);
    }

    static vandor::Texture& run(DownScaleGpuPassNode& node) {
        // Setting newData makes every call count as a new frame for process().
        node.inPort.newData = true;
        node.process(&node.outPort, nullptr);
        return node.outPort.texture;
    }

    static void send(Node& node, const char* name, boost::any value) {
        const Node::MsgResult answer = node.receiveMsg(NamedValue(name, std::move(value)));
        EXPECT_EQ(answer.returnType, Node::Handled) << name << ": " << answer.getMsg();
    }

    // The GPU output of each fixture against applyFilterSet on the set the
    // node built (one axis of it for a single direction).
    void expectCpuTwin(DownScaleGpuPassNode& node, const MultiphaseFilterSet& builtSet,
                       const std::string& direction, const std::string& label) {
        // The fixtures are rebuilt on each call, and the node is run on each of them with its
        // current settings.
        for (const Fixture& fixture : fixtures()) {
            SCOPED_TRACE(label + " on " + fixture.name);
            upload(source0, fixture.image);
            const Image got = download(run(node));
            Image expected;
            if (direction == "Both") {
                ASSERT_FALSE(applyFilterSet(expected, fixture.image, builtSet).isError());
            } else {
                expected = oneAxis(fixture.image, builtSet, direction == "Horizontal");
            }
            expectAgreement(got, expected, fixture.exact);
        }
    }

    // Planes' order is the same on both sides; the 16-bit quantisation of the
    // intermediate and float arithmetic allow 1, rarely 2.
    static void expectAgreement(const Image& got, const Image& expected, bool exact) {
        ASSERT_EQ(got.cols(), expected.cols());
        ASSERT_EQ(got.rows(), expected.rows());
        const std::vector<unsigned short> a = scale_nodes_test::samples(got);
        const std::vector<unsigned short> b = scale_nodes_test::samples(expected);
        ASSERT_EQ(a.size(), b.size());
        size_t close = 0;
        int worst = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const int off = std::abs(int(a[i]) - int(b[i]));
            worst = std::max(worst, off);
            close += off <= 1 ? 1 : 0;
        }
        // The constant fixture must match exactly. Others may differ by up to 2, and at least 99%
        // of samples must be within 1.
        EXPECT_LE(worst, exact ? 0 : 2);
        EXPECT_GE(double(close), 0.99 * double(a.size()));
    }
};

TEST_F(DownScaleGpuNodesTest, DownScaleAgreesWithItsCpuTwin) {
    std::unique_ptr<DownScaleGpuNode> node = make<DownScaleGpuNode>("DownScale");
    ASSERT_TRUE(node);
    // This covers 4 ratios x 2 tap sizes x 2 methods x 3 directions, 48 combinations. All four
    // settings are sent for each combination before a first frame fills mFilterSet.
    for (const char* ratio : {"1_50", "1_40", "2_00", "3_75"}) {
        for (const char* taps : {"7", "9"}) {
            for (int method : {0, 1}) {
                for (const char* direction : {"Both", "Horizontal", "Vertical"}) {
                    send(*node, "setDownScale", std::string(ratio));
                    send(*node, "setFilterSize", std::string(taps));
                    send(*node, "setMethod", method);
                    send(*node, "setDirection", std::string(direction));
                    const std::string label = std::string(ratio) + " " + taps + " taps, method " +
                                              std::to_string(method) + ", " + direction;
                    // Filled at the first frame of the new settings.
                    upload(source0, fixtures().front().image);
                    run(*node);
                    const MultiphaseFilterSet built = node->mFilterSet;
                    expectCpuTwin(*node, built, direction, label);
                }
            }
        }
    }
}

TEST_F(DownScaleGpuNodesTest, DownScale32AgreesWithItsCpuTwin) {
    std::unique_ptr<DownScale32GpuNode> node = make<DownScale32GpuNode>("DownScale32");
    ASSERT_TRUE(node);
    // An empty entry keeps the node's default taps. Presets are applied one after another to the
    // same node, and the last one is active when the sizes are checked.
    for (const char* preset : {"", "Q51Standard", "Q51Sharp1", "Q51Sharp2"}) {
        if (*preset != '\0') {
            send(*node, "setPreset", std::string(preset));
        }
        upload(source0, fixtures().front().image);
        run(*node);
        const MultiphaseFilterSet built = node->mFilterSet;
        expectCpuTwin(*node, built, "Both", *preset == '\0' ? "default taps" : preset);
    }
    EXPECT_EQ(node->outPort.texture.getWidth(), 480);
    EXPECT_EQ(node->outPort.texture.getHeight(), 270);
}

TEST_F(DownScaleGpuNodesTest, DownScaleFilterFileAgreesWithItsCpuTwin) {
    kestrune_test::TempFolder folder;
    std::unique_ptr<DownScaleFilterFileGpuNode> node =
        make<DownScaleFilterFileGpuNode>("DownScaleFilterFile");
    ASSERT_TRUE(node);
    send(*node, "setFilterFile", folder.write("q.xml", kThreeToTwoFile));
    upload(source0, fixtures().front().image);
    run(*node);
    // A successful load clears the pending reload.
    EXPECT_FALSE(node->mReload);
    const MultiphaseFilterSet built = node->mFilterSet;
    EXPECT_EQ(built.mFilters(0, 4), 364.0 / 512.0);
    expectCpuTwin(*node, built, "Both", "3:2 file");
}

TEST_F(DownScaleGpuNodesTest, WorkflowHdGivesTheThreeToTwoSizeWithoutACrop) {
    std::unique_ptr<DownScaleGpuNode> node = make<DownScaleGpuNode>("DownScale");
    ASSERT_TRUE(node);
    send(*node, "setWorkflow", std::string("HD"));
    // With the HD workflow, 2_00 applied to 2880 x 1620 yields 1920 x 1080, a 3:2 reduction, and
    // crop mode adds no box.
    send(*node, "setDownScale", std::string("2_00"));
    send(*node, "setCropmode", std::string("crop"));
    upload(source0, scale_test::constantImage(3, 1620, 2880, 1234));
    const Image got = download(run(*node));
    EXPECT_EQ(got.cols(), 1920);
    EXPECT_EQ(got.rows(), 1080);
    // No box: every sample is the field's.
    const std::vector<unsigned short> all = scale_nodes_test::samples(got);
    EXPECT_EQ(std::count(all.begin(), all.end(), 1234), static_cast<long>(all.size()));
}

TEST_F(DownScaleGpuNodesTest, OffAndDisabledHandTheInputTextureOnWithItsMetadata) {
    upload(source0, scale_test::noiseImage(3, 30, 48));
    source0.metaData.set(new MetaDatum("ImageMetaData", 7));
    std::unique_ptr<DownScaleGpuNode> scale = make<DownScaleGpuNode>("DownScale");
    std::unique_ptr<DownScaleFilterFileGpuNode> file =
        make<DownScaleFilterFileGpuNode>("DownScaleFilterFile");
    std::unique_ptr<DownScale32GpuNode> nine = make<DownScale32GpuNode>("DownScale32");
    ASSERT_TRUE(scale && file && nine);
    // One node is switched off and two are disabled. Re-enabling the "off" node leaves it passing
    // its input through.
    send(*scale, "setDownScale", std::string("off"));
    send(*file, "disable", true);
    send(*nine, "disable", true);
    send(*scale, "disable", false);
    for (DownScaleGpuPassNode* node :
         std::vector<DownScaleGpuPassNode*>{scale.get(), file.get(), nine.get()}) {
        SCOPED_TRACE(node->getId().toString());
        // Each node hands on the source texture itself, keeps the metadata, leaves its port clean
        // and builds neither a shader nor an output texture.
        EXPECT_EQ(run(*node).getId(), source0.texture.getId());
        EXPECT_FALSE(node->outPort.dirty);
        EXPECT_EQ(node->outPort.metaData.count("ImageMetaData"), 1);
        EXPECT_EQ(node->shaderBuilds, 0);
        EXPECT_FALSE(node->mOutputTexture.isValid());
    }
    // Disable still wins over a scale setting.
    send(*scale, "disable", true);
    send(*scale, "setDownScale", std::string("1_50"));
    EXPECT_EQ(run(*scale).getId(), source0.texture.getId());
}

TEST_F(DownScaleGpuNodesTest, WarmFramesRebuildNothingAndChangesRebuildOnlyThePrograms) {
    std::unique_ptr<DownScaleGpuNode> node = make<DownScaleGpuNode>("DownScale");
    ASSERT_TRUE(node);
    upload(source0, scale_test::noiseImage(3, 60, 90));
    run(*node);
    ASSERT_EQ(node->shaderBuilds, 1);
    // The GL names of the output, the intermediate and both kernel textures are recorded, so later
    // frames can be checked for reuse.
    const std::vector<uint32_t> names = {node->mOutputTexture.getId(),
                                         node->mIntermediateTexture.getId(),
                                         node->mHorizontalShader.mKernelTexture.getId(),
                                         node->mVerticalShader.mKernelTexture.getId()};
    const uint32_t program = node->mHorizontalShader.getProgram();
    EXPECT_EQ(run(*node).getId(), names[0]);
    EXPECT_EQ(run(*node).getId(), names[0]);
    EXPECT_EQ(node->shaderBuilds, 1);
    EXPECT_EQ(node->mHorizontalShader.getProgram(), program);
    EXPECT_EQ(
        (std::vector<uint32_t>{node->mOutputTexture.getId(), node->mIntermediateTexture.getId(),
                               node->mHorizontalShader.mKernelTexture.getId(),
                               node->mVerticalShader.mKernelTexture.getId()}),
        names);

    // Equal values change nothing.
    send(*node, "setSharpness", 100);
    run(*node);
    EXPECT_EQ(node->shaderBuilds, 1);
    send(*node, "setSharpness", 150);
    // A changed sharpness sets mRebuild and dirties the port. The next frame rebuilds the programs
    // but keeps the output and intermediate textures.
    EXPECT_TRUE(node->mRebuild);
    EXPECT_TRUE(node->outPort.dirty);
    run(*node);
    EXPECT_EQ(node->shaderBuilds, 2);
    EXPECT_FALSE(node->mRebuild);
    EXPECT_EQ(node->mOutputTexture.getId(), names[0]);
    EXPECT_EQ(node->mIntermediateTexture.getId(), names[1]);
}

TEST_F(DownScaleGpuNodesTest, BothAfterHorizontalAtOneToOneMakesTheIntermediate) {
    std::unique_ptr<DownScaleGpuNode> node = make<DownScaleGpuNode>("DownScale");
    ASSERT_TRUE(node);
    const Image input = scale_test::noiseImage(3, 40, 64);
    upload(source0, input);
    send(*node, "setDownScale", std::string("1_00"));
    send(*node, "setDirection", std::string("Horizontal"));
    // Horizontal at 1:1 needs no intermediate texture. Switching to Both creates it on the next
    // frame, and the result must match the 2-D CPU filter.
    run(*node);
    EXPECT_FALSE(node->mIntermediateTexture.isValid());
    send(*node, "setDirection", std::string("Both"));
    const Image got = download(run(*node));
    EXPECT_TRUE(node->mIntermediateTexture.isValid());
    Image expected;
    ASSERT_FALSE(applyFilterSet(expected, input, node->mFilterSet).isError());
    expectAgreement(got, expected, false);
}

TEST_F(DownScaleGpuNodesTest, TinyInputsGiveAClearErrorOrATinyResult) {
    std::unique_ptr<DownScaleGpuNode> node = make<DownScaleGpuNode>("DownScale");
    ASSERT_TRUE(node);
    upload(source0, scale_test::constantImage(3, 1, 1, 500));
    // 1 x 1 at 3:2 gives 0 x 0, which is refused with a message that is also logged.
    EXPECT_EQ(kestrune_test::thrownMessage([&] { run(*node); }),
              "Processing failed in node ElementID(DownScale:g).\n  - downscaling a 1x1 input "
              "at 3:2 gives an empty 0x0 output");
    EXPECT_THAT(kestrune_test::takeLoggedTexts(),
                ::testing::Contains(HasSubstr("Process failed: downscaling a 1x1 input")));
    // Refused before any GL object.
    EXPECT_EQ(node->shaderBuilds, 0);
    EXPECT_EQ(node->mHorizontalShader.mKernelTexture.getId(), 0u);
    EXPECT_EQ(node->mOutputTexture.getId(), 0u);
    EXPECT_TRUE(node->outPort.dirty);

    // The next frame builds what the failed one did not.
    const Image small = scale_test::noiseImage(3, 3, 2);
    upload(source0, small);
    const Image got = download(run(*node));
    EXPECT_EQ(got.cols(), 1);
    EXPECT_EQ(got.rows(), 2);
    Image expected;
    ASSERT_FALSE(applyFilterSet(expected, small, node->mFilterSet).isError());
    expectAgreement(got, expected, false);
}

TEST_F(DownScaleGpuNodesTest, FailedBuildsAreTriedAgainAtTheNextFrame) {
    upload(source0, scale_test::noiseImage(3, 30, 48));
    std::unique_ptr<DownScale32GpuNode> nine = make<DownScale32GpuNode>("DownScale32");
    ASSERT_TRUE(nine);
    // Preset names are matched case-sensitively; after the refusal mRebuildShaders stays set, so
    // the corrected name builds on the next frame. 48 columns give 32.
    send(*nine, "setPreset", std::string("q51sharp1"));
    EXPECT_EQ(kestrune_test::thrownMessage([&] { run(*nine); }),
              "Processing failed in node ElementID(DownScale32:g).\n  - downsample filter setup "
              "failed\n  - invalid filter preset 'q51sharp1'");
    EXPECT_TRUE(nine->mRebuildShaders);
    send(*nine, "setPreset", std::string("Q51Sharp1"));
    EXPECT_EQ(run(*nine).getWidth(), 32);

    // A set the shader refuses leaves the reload pending; the same path is read again.
    kestrune_test::TempFolder folder;
    std::string perPhase = kThreeToTwoFile;
    // "<pivot>4" is 8 characters and becomes "<pivot>4,5", a pivot for each phase, which the
    // shader refuses.
    perPhase.replace(perPhase.find("<pivot>4"), 8, "<pivot>4,5");
    const std::string path = folder.write("p.xml", perPhase);
    std::unique_ptr<DownScaleFilterFileGpuNode> file =
        make<DownScaleFilterFileGpuNode>("DownScaleFilterFile");
    ASSERT_TRUE(file);
    send(*file, "setFilterFile", path);
    EXPECT_EQ(kestrune_test::thrownMessage([&] { run(*file); }),
              "Processing failed in node ElementID(DownScaleFilterFile:g).\n  - Only constant "
              "pivots are supported.");
    EXPECT_TRUE(file->mReload);
    EXPECT_EQ(file->mHorizontalShader.mKernelTexture.getId(), 0u);
    // The same path is reread on the next frame without another setFilterFile, because mReload
    // stayed set.
    folder.write("p.xml", kThreeToTwoFile);
    EXPECT_EQ(run(*file).getWidth(), 32);
    EXPECT_FALSE(file->mReload);
}

TEST_F(DownScaleGpuNodesTest, OneAxisReferenceMakesTheCpuTwinInTwoSteps) {
    MultiphaseFilterSet set;
    ASSERT_FALSE(set.setFrom3to2Kernel(DownScale32NodeBase::kTaps,
                                       DownScale32NodeBase::kDefaultKernel.data(), 512)
                     .isError());
    const Image input = scale_test::noiseImage(3, 31, 47);
    Image expected;
    ASSERT_FALSE(applyFilterSet(expected, input, set).isError());
    // A horizontal then vertical pass of oneAxis must equal applyFilterSet sample for sample,
    // which makes oneAxis a fair reference for a single direction.
    const Image twoSteps = oneAxis(oneAxis(input, set, true), set, false);
    EXPECT_EQ(scale_nodes_test::samples(twoSteps), scale_nodes_test::samples(expected));
}

}  // namespace
