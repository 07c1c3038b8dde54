/*
 * Tests the three graph editors, parameteriseGraphV1, V3 and V4, which pick XML fragments for a
 * set of decoder settings, join them into one ipgraph description and write each node's params. A
 * GraphSetup row becomes settings through settingsFor, and edit sends those settings to the editor
 * of their processing version. EditedGraph parses the text back so a test can read a param's value
 * and type, a node's parent and the chain of nodes. Some tests also load the text into a
 * RenderManager or into the library's own OxelInternalImageHandler. Failures arrive as a thrown
 * ErrorValue, which editFailure turns into its message, and the GraphEditors fixture clears the
 * editors' environment variables for every test.
 */
#include "api/GraphEditors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "api/ColorScience.h"
#include "api/GraphEditing.h"
#include "api/HiddenSwitches.h"
#include "api/ImageHandlerResources.h"
#include "api/OxelInternalImageHandler.h"
#include "api/tests/support/DecoderGraphSetUp.h"
#include "api/tests/support/EditedGraph.h"
#include "framework/SharedThreadPoolRegistry.h"

namespace {

using kestrune_test::decipheredGraphFragments;
using kestrune_test::EditedGraph;
using kestrune_test::ScopedVariable;
using ZariRar::ZariRarDecoderSettings;
using ZariRarPrivate::GraphFragment;
using ZariRarPrivate::GraphFragments;

// Passed to every edit, so the threading params written on the nodes can be compared with them.
constexpr const char* kGroupId = "0x5e7";
constexpr const char* kModel = "shared-pthread-pool";

// The settings a case starts from; version 1.0 cases develop with debayer
// mode Camera, the only one that version admits.
struct GraphSetup {
    // The defaults give version 3.0, Torva, Video and ITU709, with no proxy and no look; a row
    // written {4.0} changes only the version, because members fill in order.
    double version = 3.0;
    ZariRar::CameraType camera = ZariRar::Torva;
    ZariRar::ColorEncoding encoding = ZariRar::Video;
    ZariRar::ColorSpace space = ZariRar::ITU709;
    int proxyFactor = 0;  // 0: proxy mode off
    bool look = false;
};

// Setters that return an ErrorValue have it discarded, so a refused value does not stop the row.
ZariRarDecoderSettings settingsFor(const GraphSetup& setup) {
    ZariRarDecoderSettings settings;
    static_cast<void>(settings.setProcessingSettingsVersion(setup.version));
    settings.setCameraType(setup.camera);
    settings.setColorEncoding(setup.encoding);
    settings.setColorSpace(setup.space);
    // Tests setup.version, the requested value, so every 1.0 row gets Camera mode.
    if (setup.version == 1.0) {
        settings.setDeBayeringMode(ZariRar::Camera);
    }
    // A proxyFactor of 0 leaves proxy mode and the factor untouched.
    if (setup.proxyFactor != 0) {
        settings.setProxyMode(true);
        static_cast<void>(settings.setProxyFactor(setup.proxyFactor));
    }
    // applyLook runs on every row, with false when the row wants no look.
    static_cast<void>(settings.applyLook(setup.look));
    return settings;
}

// The editor the handler picks for the settings' processing version.
std::string edit(const ZariRarDecoderSettings& settings, int threads = 1,
                 const std::string& model = kModel,
                 const GraphFragments& fragments = decipheredGraphFragments(),
                 const std::string& groupId = kGroupId) {
    // The comparison is exact: 3.0 and 4.0 pick their own editors, and any other version, 1.0
    // included, goes to parameteriseGraphV1. The default arguments give one thread, kModel,
    // decipheredGraphFragments() and kGroupId.
    const double version = settings.getProcessingSettingsVersion();
    if (version == 3.0) {
        return ZariRarPrivate::parameteriseGraphV3(fragments, settings, threads, model, groupId);
    }
    if (version == 4.0) {
        return ZariRarPrivate::parameteriseGraphV4(fragments, settings, threads, model, groupId);
    }
    return ZariRarPrivate::parameteriseGraphV1(fragments, settings, threads, model, groupId);
}

// Returns the message of the ErrorValue an edit throws; an edit that succeeds gives "(no
// failure)", which contains none of the expected messages, so the caller's find fails.
std::string editFailure(const ZariRarDecoderSettings& settings,
                        const GraphFragments& fragments = decipheredGraphFragments()) {
    try {
        static_cast<void>(edit(settings, 1, kModel, fragments));
    } catch (const ZariRar::ErrorValue& failure) {
        return failure.getMsg();
    }
    return "(no failure)";
}

// Sorting and joining with a trailing space makes two id lists compare equal whatever their order,
// while a repeated id still shows.
std::string sorted(std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    std::string text;
    for (const std::string& id : ids) {
        text += id + " ";
    }
    return text;
}

// A look LUT block whose entries are i * 3 modulo 4096.
std::vector<char> lookLutBlock() {
    // Two 12-bit entries go into three bytes: a's top 8 bits, then a's low 4 bits above b's top 4,
    // then b's low 8. For i = 2, a = 6 and b = 9 give the bytes 0x00, 0x60 and 0x09 at 3, 4 and 5.
    std::vector<char> block(ZariRarMeta::kLookLutBlockSize);
    for (size_t i = 0; i < ZariRarMeta::kLookLutEntries; i += 2) {
        const unsigned a = (i * 3) & 0xFFF;
        const unsigned b = ((i + 1) * 3) & 0xFFF;
        block[i / 2 * 3] = static_cast<char>(a >> 4);
        block[i / 2 * 3 + 1] = static_cast<char>(((a & 0xF) << 4) | (b >> 8));
        block[i / 2 * 3 + 2] = static_cast<char>(b & 0xFF);
    }
    return block;
}

// Version 4.0 Video settings with a look and its LUT taken from a header.
ZariRarDecoderSettings lookSettings(bool withLut) {
    // These header values come back in the look rows' expectations: exposureIndex 800 as Asa 800,
    // lookSaturation 1.25 as the saturation factor, lookSlope, lookOffset and lookPower as the
    // CDL's slope, offset and power, and the printer lights as the printer points.
    ZariRar::RawImageMetadata meta;
    ZariRarMeta::OxelFileHeaderV3& h = meta.oxelFileHeader();
    h.version = 3;
    h.processingVersion = 4;
    h.colorMode = 0;
    h.exposureIndex = 800;
    h.pixelAspect = 1.0f;
    h.sharpness = 100;
    h.colorTemperature = 5600;
    h.whiteBalanceBurntIn = 0;
    std::strcpy(h.lookName, "Warm");
    h.lookSaturation = 1.25f;
    h.lookSlope[0] = 1.5f;
    h.lookSlope[1] = h.lookSlope[2] = 1.0f;
    h.lookOffset[0] = h.lookOffset[1] = h.lookOffset[2] = 0.25f;
    h.lookPower[0] = h.lookPower[1] = h.lookPower[2] = 0.75f;
    h.lookPrinterLights[0] = 0.5f;
    h.lookPrinterLights[1] = -0.5f;
    h.lookPrinterLights[2] = 0.0f;
    // The flag and the block follow withLut together; without it the header says no LUT and none
    // is stored.
    h.lookLutFlag = withLut ? 1 : 0;
    const std::vector<char> block = lookLutBlock();
    if (withLut) {
        meta.setLookLut(block.data(), static_cast<int>(block.size()));
    }
    ZariRarDecoderSettings settings;
    static_cast<void>(settings.setFromFileHeader(meta));
    return settings;
}

// No variable of the caller's environment reaches a test.
class GraphEditors : public testing::Test {
protected:
    // Members are built before each test body runs, so even tests that set one of these variables
    // themselves start with all five cleared.
    ScopedVariable nearestRel_{ZariRarPrivate::kDebayerNearestRelVariable, nullptr};
    ScopedVariable filterSize_{ZariRarPrivate::kDownscaleFilterSizeVariable, nullptr};
    ScopedVariable sharpnessLimit_{ZariRarPrivate::kDownscaleSharpnessLimitVariable, nullptr};
    ScopedVariable reference_{ZariRarPrivate::kDownscaleSharpnessCameraReferenceVariable, nullptr};
    ScopedVariable colorAlt_{ZariRarPrivate::colorAltSwitchName().c_str(), nullptr};
};

TEST_F(GraphEditors, JoinTheFragmentsTheSettingsCallFor) {
    // Type 7 is none of Q50, Q51 and Torva.
    const ZariRar::CameraType unknownCamera = static_cast<ZariRar::CameraType>(7);
    const struct {
        GraphSetup setup;
        // Each list holds the fragment numbers plus one, in joining order.
        std::vector<int> numbers;
    } cases[] = {
        {{1.0, ZariRar::Torva, ZariRar::Video, ZariRar::ITU709, 0, false},
         {1, 2, 5, 3, 6, 7, 8, 10, 22}},
        {{1.0, ZariRar::Q50, ZariRar::Video, ZariRar::P3, 0, false}, {1, 2, 3, 6, 7, 8, 10, 22}},
        {{1.0, ZariRar::Torva, ZariRar::LogK, ZariRar::CameraNative, 3, false},
         {1, 2, 4, 5, 3, 6, 9, 11, 22}},
        {{1.0, ZariRar::Q51, ZariRar::Video, ZariRar::ITU709, 2, false}, {1, 2, 6, 7, 8, 11, 22}},
        {{3.0, ZariRar::Torva, ZariRar::Video, ZariRar::ITU709, 0, false},
         {1, 2, 5, 3, 6, 7, 14, 10, 15, 17, 16, 22}},
        {{3.0, ZariRar::Torva, ZariRar::LogK, ZariRar::CameraNative, 0, false},
         {1, 2, 5, 3, 6, 14, 10, 22}},
        {{3.0, ZariRar::Torva, ZariRar::LogK, ZariRar::WideGamut, 3, false},
         {1, 2, 4, 5, 3, 6, 7, 14, 11, 22}},
        {{3.0, ZariRar::Torva, ZariRar::LogK, ZariRar::Film, 2, false},
         {1, 2, 5, 6, 7, 14, 11, 17, 22}},
        {{3.0, unknownCamera, ZariRar::Video, ZariRar::P3, 0, false},
         {1, 2, 3, 6, 7, 14, 10, 15, 17, 16, 22}},
        {{3.0, ZariRar::Torva, ZariRar::Video, ZariRar::ITU709, 0, true},
         {1, 2, 5, 3, 6, 7, 14, 10, 15, 17, 16, 22}},
        {{4.0, ZariRar::Torva, ZariRar::Video, ZariRar::ITU709, 0, false},
         {1, 2, 5, 3, 6, 18, 14, 10, 15, 19, 16, 22}},
        {{4.0, ZariRar::Torva, ZariRar::Video, ZariRar::P3, 3, true},
         {1, 2, 4, 5, 3, 6, 18, 14, 11, 21, 15, 19, 16, 20, 22}},
        {{4.0, ZariRar::Torva, ZariRar::LogK, ZariRar::CameraNative, 0, true},
         {1, 2, 5, 3, 6, 14, 10, 22}},
        {{4.0, ZariRar::Torva, ZariRar::LogK, ZariRar::Film, 2, false},
         {1, 2, 5, 6, 18, 14, 11, 19, 22}},
        {{4.0, ZariRar::Torva, ZariRar::LogK, ZariRar::WideGamut, 0, false},
         {1, 2, 5, 3, 6, 18, 14, 10, 22}},
    };
    // In these rows every list opens with 1 and 2 and closes with 22. 5 appears only for Torva and
    // 4 only at proxy factor 3. 11 replaces 10 whenever proxy mode is on, and 3 drops out at proxy
    // factor 2.
    for (const auto& c : cases) {
        const ZariRarDecoderSettings settings = settingsFor(c.setup);
        const double version = settings.getProcessingSettingsVersion();
        // Chooses by the settings' version, as edit does, so these are the fragments each edit
        // joins.
        const std::vector<GraphFragment> joined =
            version == 1.0   ? ZariRarPrivate::fragmentsV1(settings)
            : version == 3.0 ? ZariRarPrivate::fragmentsV3(settings)
                             : ZariRarPrivate::fragmentsV4(settings);
        std::vector<int> numbers;
        for (GraphFragment fragment : joined) {
            numbers.push_back(fragment + 1);
        }
        // &c - cases is the row's index.
        EXPECT_EQ(numbers, c.numbers) << "case " << (&c - cases);
    }
}

// Each case's whole description is one chain from the image input to the last node.
struct ChainCase {
    GraphSetup setup;
    std::vector<std::string> chain;
};

// A function-local static built once, so tests can give a row's index by subtracting the address
// of chainCases()[0].
const std::vector<ChainCase>& chainCases() {
    static const std::vector<ChainCase> cases{
        {{1.0, ZariRar::Q50, ZariRar::Video, ZariRar::ITU709, 0, false},
         {"ImageInput", "BayerColorBalance", "debayering", "ColorMatrixAdaptive",
          "Camera2VideoCurve", "DownScale"}},
        {{1.0, ZariRar::Torva, ZariRar::LogK, ZariRar::CameraNative, 3, false},
         {"ImageInput", "BayerProxy", "QLut12to16", "BayerColorBalance", "debayering", "LogK",
          "DownScaleProxy"}},
        {{1.0, ZariRar::Torva, ZariRar::Video, ZariRar::P3, 2, false},
         {"ImageInput", "QLut12to16", "debayering", "ColorMatrixAdaptive", "Camera2VideoCurve",
          "DownScaleProxy"}},
        {{1.0, ZariRar::Q51, ZariRar::Video, ZariRar::ITU709, 2, false},
         {"ImageInput", "debayering", "ColorMatrixAdaptive", "Camera2VideoCurve",
          "DownScaleProxy"}},
        {{1.0, ZariRar::Q50, ZariRar::Video, ZariRar::ITU709, 3, false},
         {"ImageInput", "BayerProxy", "BayerColorBalance", "debayering", "ColorMatrixAdaptive",
          "Camera2VideoCurve", "DownScaleProxy"}},
        {{3.0, ZariRar::Torva, ZariRar::Video, ZariRar::ITU709, 0, false},
         {"ImageInput", "QLut12to16", "BayerColorBalance", "debayering", "ColorMatrixAdaptive",
          "LogKv3", "DownScale", "ToneMapCurveV3", "ColorMatrixV3", "GammaCurveV3"}},
        {{3.0, ZariRar::Torva, ZariRar::LogK, ZariRar::CameraNative, 0, false},
         {"ImageInput", "QLut12to16", "BayerColorBalance", "debayering", "LogKv3", "DownScale"}},
        {{3.0, ZariRar::Torva, ZariRar::LogK, ZariRar::WideGamut, 3, false},
         {"ImageInput", "BayerProxy", "QLut12to16", "BayerColorBalance", "debayering",
          "ColorMatrixAdaptive", "LogKv3", "DownScaleProxy"}},
        {{3.0, ZariRar::Torva, ZariRar::LogK, ZariRar::Film, 2, false},
         {"ImageInput", "QLut12to16", "debayering", "ColorMatrixAdaptive", "LogKv3",
          "DownScaleProxy", "ColorMatrixV3"}},
        {{3.0, ZariRar::Torva, ZariRar::Video, ZariRar::P3, 2, false},
         {"ImageInput", "QLut12to16", "debayering", "ColorMatrixAdaptive", "LogKv3",
          "DownScaleProxy", "ToneMapCurveV3", "ColorMatrixV3", "GammaCurveV3"}},
        {{4.0, ZariRar::Torva, ZariRar::Video, ZariRar::ITU709, 0, false},
         {"ImageInput", "QLut12to16", "BayerColorBalance", "debayering", "ColorMatrixV4", "LogKv3",
          "DownScale", "ToneMapCurveV3", "SaturationMatrix", "GammaCurveV3"}},
        {{4.0, ZariRar::Torva, ZariRar::Video, ZariRar::P3, 3, true},
         {"ImageInput", "BayerProxy", "QLut12to16", "BayerColorBalance", "debayering",
          "ColorMatrixV4", "LogKv3", "DownScaleProxy", "PrinterLights", "ToneMapCurveV3",
          "SaturationMatrix", "GammaCurveV3", "ColorDecisionList"}},
        {{4.0, ZariRar::Torva, ZariRar::LogK, ZariRar::CameraNative, 0, false},
         {"ImageInput", "QLut12to16", "BayerColorBalance", "debayering", "LogKv3", "DownScale"}},
        {{4.0, ZariRar::Torva, ZariRar::LogK, ZariRar::Film, 2, false},
         {"ImageInput", "QLut12to16", "debayering", "ColorMatrixV4", "LogKv3", "DownScaleProxy",
          "SaturationMatrix"}},
        {{4.0, ZariRar::Torva, ZariRar::LogK, ZariRar::WideGamut, 0, false},
         {"ImageInput", "QLut12to16", "BayerColorBalance", "debayering", "ColorMatrixV4", "LogKv3",
          "DownScale"}},
    };
    return cases;
}

TEST_F(GraphEditors, ConnectEveryNodeToTheNodeBeforeItInTheChain) {
    for (const ChainCase& c : chainCases()) {
        const EditedGraph graph(edit(settingsFor(c.setup)));
        ASSERT_TRUE(graph.parsed());
        // chainTo walks parents back from the last node, so equal lists mean each node's parent is
        // the one before it; the sorted id comparison means no node lies outside the chain.
        EXPECT_EQ(graph.chainTo(c.chain.back()), c.chain) << "case " << (&c - &chainCases()[0]);
        EXPECT_EQ(sorted(graph.ids()), sorted(c.chain)) << "case " << (&c - &chainCases()[0]);
    }
}

TEST_F(GraphEditors, EveryAssemblyLoadsIntoTheRenderManager) {
    // One manager reloads each description, as the decoder's handler does.
    const std::unique_ptr<RenderManager> manager = kestrune_test::makeDecoderRenderManager();
    ASSERT_NE(manager, nullptr);
    for (const ChainCase& c : chainCases()) {
        const std::string text = edit(settingsFor(c.setup));
        // setXmlData replaces the loaded description on each row; a load error's message is
        // printed with the row.
        const ::ErrorValue loaded = manager->setXmlData(text.c_str());
        EXPECT_FALSE(loaded.isError())
            << "case " << (&c - &chainCases()[0]) << ": " << loaded.getMsg();
        // A render target is a node id with ".out"; here it is the chain's last node.
        EXPECT_FALSE(manager->setRenderTargets({c.chain.back() + ".out"}).isError());
    }
}

// The library's own handler resources: the handler loads each edited
// description and finds in it the render target of its settings.
TEST_F(GraphEditors, TheLibrarysHandlerLoadsEveryAssemblyAndFindsItsTarget) {
    // The same resources the library builds its handlers from.
    const ZariRarPrivate::ImageHandlerResources& resources =
        ZariRarPrivate::imageHandlerResources();
    {
        ZariRarPrivate::OxelInternalImageHandler handler(resources);
        // init runs once, before the first parameterise, and one handler serves every row.
        handler.init();
        for (const ChainCase& c : chainCases()) {
            const ZariRarDecoderSettings settings = settingsFor(c.setup);
            const ZariRar::ErrorValue result = handler.parameterise(settings);
            EXPECT_FALSE(result.isError())
                << "case " << (&c - &chainCases()[0]) << ": " << result.getMsg();
            EXPECT_EQ(handler.renderTargetText(), c.chain.back() + ".out")
                << "case " << (&c - &chainCases()[0]);
            // The handler's current graph must equal edit's text made with the handler's own
            // thread count, model and group id, so the handler builds its description through
            // these editors.
            EXPECT_EQ(handler.currentGraph(),
                      edit(settings, handler.numThreads(), handler.threadingModel(),
                           decipheredGraphFragments(), handler.threadGroupId()));
        }
    }
    // Runs only after the handler is destroyed at the closing brace above.
    SharedThreadPoolRegistry::removeUser();
}

// A camera type outside Q50, Q51 and Torva has no 12-to-16 LUT, but at 3.0
// and 4.0 the debayering of proxy factor 2 still takes it as parent: loading
// the description fails, so the set-up fails instead of decoding.
TEST_F(GraphEditors, UnknownCameraAtProxyFactorTwoFailsToLoad) {
    for (const double version : {3.0, 4.0}) {
        const ZariRarDecoderSettings settings = settingsFor(
            {version, static_cast<ZariRar::CameraType>(7), ZariRar::Video, ZariRar::ITU709, 2});
        const std::string text = edit(settings);
        const EditedGraph graph(text);
        // The edited debayering names QLut12to16 as its parent although no such node was joined.
        EXPECT_EQ(graph.parent("debayering"), "QLut12to16");
        EXPECT_FALSE(graph.has("QLut12to16"));
        const std::unique_ptr<RenderManager> manager = kestrune_test::makeDecoderRenderManager();
        ASSERT_NE(manager, nullptr);
        const ::ErrorValue loaded = manager->setXmlData(text.c_str());
        EXPECT_TRUE(loaded.isError());
        EXPECT_NE(loaded.getMsg().find("non-exisiting node"), std::string::npos) << loaded.getMsg();
    }
}

// One param to read back: the node id, the param name, the expected value text and, when set, the
// expected type attribute.
struct Expect {
    const char* node;
    const char* param;
    const char* value;
    const char* type;  // null: not checked
};

// adjust runs after settingsFor, and threads is the count handed to edit.
struct ParamCase {
    const char* label;
    GraphSetup setup;
    void (*adjust)(ZariRarDecoderSettings&);
    int threads;
    std::vector<Expect> expects;
};

void noAdjustment(ZariRarDecoderSettings&) {}

TEST_F(GraphEditors, WriteEachParamInItsFormat) {
    // The sharpness rows agree with downscaleSharpness. Modes other than Camera match its
    // parameter 90 (crispness 100 gives 90), and Camera matches its parameter 130 (100 gives 130),
    // while 0 and 300 pass unchanged. Camera also writes filterSize 7 and sharpnessLimit 200,
    // where the default keeps 9 and 0.
    const std::vector<ParamCase> cases{
        {"3.0 defaults",
         {},
         noAdjustment,
         1,
         {{"debayering", "DebayerMethod", "ZOK-OXEL-mix-1B", "string"},
          {"debayering", "ImageBitDepth", "16", nullptr},
          {"debayering", "threshold", "2048", nullptr},
          {"debayering", "setColorBalanceRed", "1.000000", "double"},
          {"debayering", "setImageDataOffsetValue", "256", nullptr},
          {"BayerColorBalance", "bitDepth", "16", "int"},
          {"BayerColorBalance", "setImageDataOffsetValue", "256", nullptr},
          {"BayerColorBalance", "disable", "false", "bool"},
          {"DownScale", "sharpness", "90", "int"},
          {"DownScale", "filterSize", "9", "string"},
          {"DownScale", "sharpnessLimit", "0", nullptr},
          {"DownScale", "downscale", "1_40", nullptr},
          {"DownScale", "anamorph", "none", nullptr},
          {"DownScale", "method", "0", nullptr},
          {"DownScale", "ThreadingStrategy", "planes", nullptr},
          {"DownScale", "ThreadingModel", "shared-pthread-pool", nullptr},
          {"DownScale", "setNumCpuThreads", "1", "int"},
          {"ColorMatrixAdaptive", "setSaturationHighThreshold", "0.046888", "double"},
          {"ColorMatrixAdaptive", "setSaturationLowThreshold", "0.005211", "double"},
          {"ColorMatrixV3", "set00", "1.48500700000000", "double"},
          {"ColorMatrixV3", "set01", "-0.40121600000000", "double"},
          {"ColorMatrixV3", "set22", "1.11124200000000", "double"},
          {"GammaCurveV3", "colorSpace", "ITU709", nullptr},
          {"LogKv3", "Asa", "200.000000", "double"},
          {"LogKv3", "preset", "Torva", nullptr},
          {"ToneMapCurveV3", "Asa", "200", "int"},
          {"ToneMapCurveV3", "preset", "Torva", nullptr},
          {"QLut12to16", "setThreadingGroupId", kGroupId, "string"},
          {"QLut12to16", "setThreadingModel", kModel, nullptr}}},
        {"3.0 debayer mode Camera, four threads, P3, anamorph 2.0",
         {3.0, ZariRar::Torva, ZariRar::Video, ZariRar::P3},
         [](ZariRarDecoderSettings& s) {
             // At 3.0, Camera mode names Q50 as the method. Four threads turn DownScale's
             // ThreadingStrategy from planes to stripes and reach setNumCpuThreads on both
             // DownScale and debayering.
             s.setDeBayeringMode(ZariRar::Camera);
             // Anamorph 2.0 writes compress on DownScale, while 1.3 writes none, at 1.0 and at 4.0
             // alike.
             s.setDownsamplingSetting(1.4, 2.0, 100);
         },
         4,
         {{"debayering", "DebayerMethod", "Q50", nullptr},
          {"DownScale", "sharpness", "130", nullptr},
          {"DownScale", "filterSize", "7", nullptr},
          {"DownScale", "sharpnessLimit", "200", nullptr},
          {"DownScale", "anamorph", "compress", nullptr},
          {"DownScale", "ThreadingStrategy", "stripes", nullptr},
          {"DownScale", "setNumCpuThreads", "4", nullptr},
          {"GammaCurveV3", "colorSpace", "P3", nullptr},
          {"ColorMatrixV3", "set00", "1.29654100000000", nullptr},
          {"debayering", "setNumCpuThreads", "4", nullptr}}},
        {"1.0 anamorph 1.3 keeps the height",
         {1.0, ZariRar::Torva, ZariRar::Video, ZariRar::ITU709},
         [](ZariRarDecoderSettings& s) { s.setDownsamplingSetting(1.4, 1.3, 100); },
         1,
         {{"DownScale", "anamorph", "none", nullptr}}},
        {"4.0 anamorph 1.3",
         {4.0, ZariRar::Torva, ZariRar::Video, ZariRar::ITU709},
         [](ZariRarDecoderSettings& s) { s.setDownsamplingSetting(1.4, 1.3, 100); },
         1,
         {{"DownScale", "anamorph", "none", nullptr}}},
        {"4.0 proxy factor 3, anamorph 2.0 halves the height",
         {4.0, ZariRar::Torva, ZariRar::Video, ZariRar::ITU709, 3},
         [](ZariRarDecoderSettings& s) { s.setDownsamplingSetting(1.25, 2.0, 100); },
         1,
         {{"DownScaleProxy", "scaleAnamorph", "true", "bool"}}},
        {"3.0 debayer mode TEST_1 names a method the debayering refuses",
         {},
         [](ZariRarDecoderSettings& s) { s.setDeBayeringMode(ZariRar::TEST_1); },
         1,
         {{"debayering", "DebayerMethod", "Zizov", nullptr},
          {"DownScale", "sharpness", "90", nullptr},
          {"DownScale", "filterSize", "9", nullptr},
          {"DownScale", "sharpnessLimit", "0", nullptr}}},
        {"3.0 unknown debayer mode leaves the description's values",
         {},
         [](ZariRarDecoderSettings& s) {
             // Mode 5 matches no known mode, so DebayerMethod, filterSize and sharpnessLimit keep
             // the description's values, and sharpness is the crispness 150 unchanged.
             s.setDeBayeringMode(static_cast<ZariRar::DeBayeringMode>(5));
             s.setDownsamplingSetting(1.4, 1.0, 150);
         },
         1,
         {{"debayering", "DebayerMethod", "ZOK-OXEL-mix-1B", nullptr},
          {"DownScale", "sharpness", "150", nullptr},
          {"DownScale", "filterSize", "9", nullptr},
          {"DownScale", "sharpnessLimit", "0", nullptr}}},
        {"3.0 proxy factor 3, three threads, anamorph 1.3",
         {3.0, ZariRar::Torva, ZariRar::Video, ZariRar::ITU709, 3},
         [](ZariRarDecoderSettings& s) { s.setDownsamplingSetting(1.25, 1.3, 100); },
         3,
         {{"BayerProxy", "Factor", "3", "int"},
          {"DownScaleProxy", "scaleFractionNumerator", "4", "int"},
          {"DownScaleProxy", "scaleFractionDenominator", "5", "int"},
          // A 1.3 frame keeps its height: only 2.0 halves it.
          {"DownScaleProxy", "scaleAnamorph", "false", "bool"},
          {"DownScaleProxy", "setNumCpuThreads", "3", nullptr}}},
        {"3.0 proxy factor 2 takes the white balance into the debayering",
         {3.0, ZariRar::Torva, ZariRar::Video, ZariRar::ITU709, 2},
         [](ZariRarDecoderSettings& s) {
             // The debayering gets the desired gains over the burnt-in ones: 1.5 / 1.5 = 1, 1.0 /
             // 0.5 = 2 and 2.0 / 1.0 = 2, written with six decimals.
             static_cast<void>(s.setWhiteBalance(1.5, 1.0, 2.0, false));
             s.setBurntInWhiteBalance(1.5, 0.5, 1.0);
             // Factor 0.0 gives the 1/1 fraction checkDownsamplingFactor returns, so the proxy
             // downscale keeps the size.
             s.setDownsamplingSetting(0.0, 1.0, 100);
         },
         1,
         {{"debayering", "DebayerMethod", "Bilinear", nullptr},
          {"debayering", "setColorBalanceRed", "1.000000", nullptr},
          {"debayering", "setColorBalanceGreen", "2.000000", nullptr},
          {"debayering", "setColorBalanceBlue", "2.000000", nullptr},
          {"DownScaleProxy", "scaleFractionNumerator", "1", nullptr},
          {"DownScaleProxy", "scaleFractionDenominator", "1", nullptr},
          {"DownScaleProxy", "scaleAnamorph", "false", nullptr}}},
        {"3.0 white balance over the burnt-in gains",
         {},
         [](ZariRarDecoderSettings& s) {
             // Without proxy the same quotients, 1, 2 and 2, land on BayerColorBalance with
             // fourteen decimals, and the debayering's green gain stays at 1.
             static_cast<void>(s.setWhiteBalance(1.5, 1.0, 2.0, false));
             s.setBurntInWhiteBalance(1.5, 0.5, 1.0);
         },
         1,
         {{"BayerColorBalance", "red", "1.00000000000000", "double"},
          {"BayerColorBalance", "green", "2.00000000000000", nullptr},
          {"BayerColorBalance", "blue", "2.00000000000000", nullptr},
          {"debayering", "setColorBalanceGreen", "1.000000", nullptr}}},
        {"3.0 downscale off",
         {},
         [](ZariRarDecoderSettings& s) { s.setDownsamplingSetting(0.0, 1.0, 100); },
         1,
         {{"DownScale", "downscale", "off", nullptr}}},
        {"3.0 LogK CameraNative",
         {3.0, ZariRar::Torva, ZariRar::LogK, ZariRar::CameraNative},
         [](ZariRarDecoderSettings& s) { s.setDownsamplingSetting(3.75, 1.0, 0); },
         1,
         {{"LogKv3", "Asa", "200.000000", nullptr},
          {"DownScale", "downscale", "3_75", nullptr},
          {"DownScale", "sharpness", "0", nullptr}}},
        {"4.0 look with its LUT",
         {},
         [](ZariRarDecoderSettings& s) { s = lookSettings(true); },
         1,
         {{"ToneMapCurveV3", "toneMapping", "Look", "string"},
          {"ToneMapCurveV3", "Asa", "800", "int"},
          {"SaturationMatrix", "setSaturationFactor", "1.25000000000000", "double"},
          {"SaturationMatrix", "set00", "1.48500700000000", "double"},
          {"ColorDecisionList", "saturationParameter", "1.000000", nullptr},
          {"ColorDecisionList", "redSlope", "1.500000", nullptr},
          {"ColorDecisionList", "greenSlope", "1.000000", nullptr},
          {"ColorDecisionList", "blueOffset", "0.250000", nullptr},
          {"ColorDecisionList", "bluePower", "0.750000", nullptr},
          {"PrinterLights", "setPrinterPointsRed", "0.500000", "double"},
          {"PrinterLights", "setPrinterPointsGreen", "-0.500000", nullptr},
          {"PrinterLights", "setPrinterPointsTriplet", "0.500000 -0.500000 0.000000", "string"},
          {"LogKv3", "Asa", "800.000000", nullptr}}},
        {"4.0 look without its LUT",
         {},
         [](ZariRarDecoderSettings& s) { s = lookSettings(false); },
         1,
         {{"ToneMapCurveV3", "toneMapping", "Camera", "string"}}},
        {"4.0 look with its LUT switched off",
         {},
         [](ZariRarDecoderSettings& s) {
             // Switching the LUT off after the header set it gives the Camera tone mapping, the
             // same as a look without a LUT.
             s = lookSettings(true);
             static_cast<void>(s.applyLookLUT(false));
         },
         1,
         {{"ToneMapCurveV3", "toneMapping", "Camera", nullptr}}},
        {"4.0 without look ignores the CDL saturation",
         {4.0},
         [](ZariRarDecoderSettings& s) { static_cast<void>(s.setCDLSaturationParameter(1.25)); },
         1,
         {{"SaturationMatrix", "setSaturationFactor", "1.00000000000000", nullptr},
          {"ToneMapCurveV3", "toneMapping", "Camera", nullptr}}},
        {"4.0 LogK Film",
         {4.0, ZariRar::Torva, ZariRar::LogK, ZariRar::Film},
         noAdjustment,
         1,
         {{"SaturationMatrix", "set00", "1.27110325000000", nullptr},
          {"SaturationMatrix", "set12", "-0.30926357000000", nullptr}}},
        {"1.0 Q50",
         {1.0, ZariRar::Q50},
         noAdjustment,
         1,
         {{"BayerColorBalance", "bitDepth", "12", nullptr},
          {"BayerColorBalance", "setImageDataOffsetValue", "16", nullptr},
          {"debayering", "setImageDataOffsetValue", "256", nullptr},
          {"debayering", "ImageBitDepth", "12", nullptr},
          {"debayering", "threshold", "128", nullptr},
          {"debayering", "DebayerMethod", "Q50", nullptr},
          {"Camera2VideoCurve", "preset", "Q51", nullptr},
          {"Camera2VideoCurve", "Asa", "200.000000", "double"},
          {"DownScale", "sharpness", "130", nullptr},
          {"DownScale", "filterSize", "7", nullptr},
          {"DownScale", "sharpnessLimit", "200", nullptr}}},
        {"1.0 Torva crispness 300",
         {1.0},
         [](ZariRarDecoderSettings& s) { s.setDownsamplingSetting(1.4, 1.0, 300); },
         1,
         {{"Camera2VideoCurve", "preset", "Torva", nullptr},
          {"DownScale", "sharpness", "300", nullptr}}},
    };
    // Rows run in order; a description that fails to parse stops the whole test, because later
    // reads from it would mean nothing.
    for (const ParamCase& c : cases) {
        ZariRarDecoderSettings settings = settingsFor(c.setup);
        c.adjust(settings);
        const EditedGraph graph(edit(settings, c.threads));
        ASSERT_TRUE(graph.parsed()) << c.label;
        for (const Expect& e : c.expects) {
            // A null type skips only the type check; the value is always compared.
            EXPECT_EQ(graph.value(e.node, e.param), e.value)
                << c.label << ": " << e.node << " " << e.param;
            if (e.type != nullptr) {
                EXPECT_EQ(graph.type(e.node, e.param), e.type)
                    << c.label << ": " << e.node << " " << e.param;
            }
        }
    }
}

// Each node except ImageInput must get 6 threads and kGroupId, and the model "" leaves the
// description's shared-pthread-pool. DownScale is left out of the model check because it names its
// model in a ThreadingModel param, as the defaults row shows.
TEST_F(GraphEditors, WriteTheThreadingParametersOnEveryNodeTheyEdit) {
    for (const char* model : {"native", ""}) {
        const EditedGraph graph(edit(settingsFor({4.0}), 6, model));
        for (const std::string& id : graph.ids()) {
            if (id == "ImageInput") {
                continue;
            }
            EXPECT_EQ(graph.value(id, "setNumCpuThreads"), "6") << id;
            EXPECT_EQ(graph.value(id, "setThreadingGroupId"), kGroupId) << id;
            if (id != "DownScale") {
                // Without a model name the description's stays.
                EXPECT_EQ(graph.value(id, "setThreadingModel"),
                          *model != '\0' ? model : "shared-pthread-pool")
                    << id;
            }
        }
    }
}

TEST_F(GraphEditors, WriteTheCameraMatrixOfTheirDataSet) {
    // The data sets' matrices at 5600 K; version 1.0 multiplies P3 in.
    const auto matrixAt = [](const ZariRarPrivate::ColorDataSet& set) {
        // Rebuilds the matrix the editors should write: the data set's matrix at 5600 K with
        // reciprocal CCT on.
        ZariRarPrivate::ColorScience science;
        science.selectColorDataSet(&set);
        science.setReciprocalCct(true);
        ZariRar::ColorMatrix m{};
        EXPECT_FALSE(science.calcMatrix(m, 5600.0).isError());
        return m;
    };
    // formatInCLocale with %.14f gives the same digits the editors write for these double params.
    const auto text = [](double value) { return ZariRarPrivate::formatInCLocale("%.14f", value); };
    const ZariRar::ColorMatrix v1 = matrixAt(ZariRarPrivate::colorDataTorvaV1);
    // The 1.0 P3 expectation is v1 × kP3OutputMatrix; the 3.0 and 4.0 rows use the version 3 data
    // set as it is.
    const ZariRar::ColorMatrix p3 = ZariRarPrivate::multiply(v1, ZariRarPrivate::kP3OutputMatrix);
    const ZariRar::ColorMatrix v3 = matrixAt(ZariRarPrivate::colorDataTorvaV3);
    const struct {
        GraphSetup setup;
        const char* node;
        ZariRar::ColorMatrix expected;
    } cases[] = {
        {{1.0, ZariRar::Torva, ZariRar::Video, ZariRar::ITU709}, "ColorMatrixAdaptive", v1},
        {{1.0, ZariRar::Torva, ZariRar::Video, ZariRar::P3}, "ColorMatrixAdaptive", p3},
        {{3.0, ZariRar::Torva, ZariRar::Video, ZariRar::P3}, "ColorMatrixAdaptive", v3},
        {{4.0, ZariRar::Torva, ZariRar::LogK, ZariRar::WideGamut}, "ColorMatrixV4", v3},
    };
    for (const auto& c : cases) {
        const EditedGraph graph(edit(settingsFor(c.setup)));
        for (int i = 0; i < 9; ++i) {
            // The row i / 3 and column i % 3 name the param, so i = 5 reads set12 against m[5].
            const std::string name = "set" + std::to_string(i / 3) + std::to_string(i % 3);
            EXPECT_EQ(graph.value(c.node, name), text(c.expected.m[i])) << c.node << name;
            EXPECT_EQ(graph.type(c.node, name), "double");
        }
    }
    // Makes sure the P3 row cannot pass only because the product equals v1.
    EXPECT_NE(text(v1.m[0]), text(p3.m[0]));
}

TEST_F(GraphEditors, ChooseTheAlternativeQ50Q51DataSetAboveVersionOneWhileTheSwitchIsOn) {
    // The red gain at 5600 K without tint, which the colour balance takes.
    const auto redGainAt = [](const ZariRarPrivate::ColorDataSet& set) {
        ZariRarPrivate::ColorScience science;
        science.selectColorDataSet(&set);
        science.setReciprocalCct(true);
        double r = 0;
        double g = 0;
        double b = 0;
        EXPECT_FALSE(science.calcGainFactors2(r, g, b, 5600.0, 0.0).isError());
        return ZariRarPrivate::formatInCLocale("%.14f", r);
    };
    const std::string normal = redGainAt(ZariRarPrivate::colorDataQ50Q51);
    const std::string alternative = redGainAt(ZariRarPrivate::colorDataQ50Q51Alt);
    // Equal gains would let every row pass whichever data set was taken.
    ASSERT_NE(normal, alternative);
    const struct {
        double version;
        bool switchOn;
        const std::string& expected;
    } cases[] = {
        {1.0, false, normal}, {1.0, true, normal}, {3.0, false, normal}, {3.0, true, alternative}};
    for (const auto& c : cases) {
        // An empty value sets the switch and nullptr clears it, so it is the variable's presence,
        // not its text, that turns the switch on.
        const ScopedVariable colorSwitch(ZariRarPrivate::colorAltSwitchName().c_str(),
                                         c.switchOn ? "" : nullptr);
        ZariRarDecoderSettings settings = settingsFor({1.0, ZariRar::Q51});
        // parameteriseGraphV1 is called at 3.0 too, so the data set follows the version stored in
        // the settings, not the editor that runs.
        static_cast<void>(settings.setProcessingSettingsVersion(c.version));
        const EditedGraph graph(ZariRarPrivate::parameteriseGraphV1(decipheredGraphFragments(),
                                                                    settings, 1, kModel, kGroupId));
        EXPECT_EQ(graph.value("BayerColorBalance", "red"), c.expected)
            << c.version << " " << c.switchOn;
    }
}

TEST_F(GraphEditors, FollowTheirEnvironmentVariables) {
    // A set NearestRel variable replaces the method at 3.0, at 1.0 (even with value 0) and over
    // Camera mode, but proxy factor 2 keeps Bilinear. filterSize takes 7 or 9, and 8 leaves 9. A
    // sharpnessLimit of -1 or a value outside int keeps Camera's 200, as environmentInteger gives
    // -1 for both. A camera reference of 150 with crispness 150 gives method 1 and sharpness 100
    // at factor 1.5, and method 0 and sharpness 139 at 1.4; another crispness leaves 90.
    const struct {
        const char* label;
        const char* variable;
        const char* value;
        GraphSetup setup;
        void (*adjust)(ZariRarDecoderSettings&);
        Expect expect;
    } cases[] = {
        {"nearest rel at 3.0",
         ZariRarPrivate::kDebayerNearestRelVariable,
         "",
         {},
         noAdjustment,
         {"debayering", "DebayerMethod", "NearestRel", nullptr}},
        {"nearest rel at 1.0",
         ZariRarPrivate::kDebayerNearestRelVariable,
         "0",
         {1.0},
         noAdjustment,
         {"debayering", "DebayerMethod", "NearestRel", nullptr}},
        {"nearest rel, mode Camera",
         ZariRarPrivate::kDebayerNearestRelVariable,
         "",
         {},
         [](ZariRarDecoderSettings& s) { s.setDeBayeringMode(ZariRar::Camera); },
         {"debayering", "DebayerMethod", "NearestRel", nullptr}},
        {"nearest rel, proxy factor 2",
         ZariRarPrivate::kDebayerNearestRelVariable,
         "",
         {3.0, ZariRar::Torva, ZariRar::Video, ZariRar::ITU709, 2},
         noAdjustment,
         {"debayering", "DebayerMethod", "Bilinear", nullptr}},
        {"nearest rel, 1.0 proxy factor 2",
         ZariRarPrivate::kDebayerNearestRelVariable,
         "",
         {1.0, ZariRar::Torva, ZariRar::Video, ZariRar::ITU709, 2},
         noAdjustment,
         {"debayering", "DebayerMethod", "Bilinear", nullptr}},
        {"filter size 8 is ignored",
         ZariRarPrivate::kDownscaleFilterSizeVariable,
         "8",
         {},
         noAdjustment,
         {"DownScale", "filterSize", "9", nullptr}},
        {"filter size 9, mode Camera",
         ZariRarPrivate::kDownscaleFilterSizeVariable,
         "9",
         {},
         [](ZariRarDecoderSettings& s) { s.setDeBayeringMode(ZariRar::Camera); },
         {"DownScale", "filterSize", "9", nullptr}},
        {"filter size 7",
         ZariRarPrivate::kDownscaleFilterSizeVariable,
         "7",
         {},
         noAdjustment,
         {"DownScale", "filterSize", "7", nullptr}},
        {"sharpness limit 0, mode Camera",
         ZariRarPrivate::kDownscaleSharpnessLimitVariable,
         "0",
         {},
         [](ZariRarDecoderSettings& s) { s.setDeBayeringMode(ZariRar::Camera); },
         {"DownScale", "sharpnessLimit", "0", nullptr}},
        {"sharpness limit 150",
         ZariRarPrivate::kDownscaleSharpnessLimitVariable,
         "150",
         {},
         noAdjustment,
         {"DownScale", "sharpnessLimit", "150", nullptr}},
        {"sharpness limit -1, mode Camera",
         ZariRarPrivate::kDownscaleSharpnessLimitVariable,
         "-1",
         {},
         [](ZariRarDecoderSettings& s) { s.setDeBayeringMode(ZariRar::Camera); },
         {"DownScale", "sharpnessLimit", "200", nullptr}},
        {"sharpness limit overflowing",
         ZariRarPrivate::kDownscaleSharpnessLimitVariable,
         "4294967296",
         {},
         [](ZariRarDecoderSettings& s) { s.setDeBayeringMode(ZariRar::Camera); },
         {"DownScale", "sharpnessLimit", "200", nullptr}},
        {"camera reference at 1.5: method",
         ZariRarPrivate::kDownscaleSharpnessCameraReferenceVariable,
         "150",
         {},
         [](ZariRarDecoderSettings& s) { s.setDownsamplingSetting(1.5, 1.0, 150); },
         {"DownScale", "method", "1", nullptr}},
        {"camera reference at 1.5: sharpness",
         ZariRarPrivate::kDownscaleSharpnessCameraReferenceVariable,
         "150",
         {},
         [](ZariRarDecoderSettings& s) { s.setDownsamplingSetting(1.5, 1.0, 150); },
         {"DownScale", "sharpness", "100", nullptr}},
        {"camera reference at 1.5 in 1.0",
         ZariRarPrivate::kDownscaleSharpnessCameraReferenceVariable,
         "0",
         {1.0},
         [](ZariRarDecoderSettings& s) { s.setDownsamplingSetting(1.5, 1.0, 0); },
         {"DownScale", "sharpness", "100", nullptr}},
        {"camera reference at 1.4",
         ZariRarPrivate::kDownscaleSharpnessCameraReferenceVariable,
         "150",
         {},
         [](ZariRarDecoderSettings& s) { s.setDownsamplingSetting(1.4, 1.0, 150); },
         {"DownScale", "sharpness", "139", nullptr}},
        {"camera reference at 1.4: method",
         ZariRarPrivate::kDownscaleSharpnessCameraReferenceVariable,
         "150",
         {},
         [](ZariRarDecoderSettings& s) { s.setDownsamplingSetting(1.4, 1.0, 150); },
         {"DownScale", "method", "0", nullptr}},
        {"camera reference for another crispness",
         ZariRarPrivate::kDownscaleSharpnessCameraReferenceVariable,
         "150",
         {},
         [](ZariRarDecoderSettings& s) { s.setDownsamplingSetting(1.5, 1.0, 100); },
         {"DownScale", "sharpness", "90", nullptr}},
    };
    for (const auto& c : cases) {
        // Only one variable is set per row, on top of the five the fixture cleared.
        const ScopedVariable variable(c.variable, c.value);
        ZariRarDecoderSettings settings = settingsFor(c.setup);
        c.adjust(settings);
        const EditedGraph graph(edit(settings));
        EXPECT_EQ(graph.value(c.expect.node, c.expect.param), c.expect.value) << c.label;
    }
}

TEST_F(GraphEditors, FailWithTheMessageOfTheFirstFault) {
    const GraphFragments broken(ZariRarPrivate::kGraphFragmentCount, "<broken");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ZariRar::CameraType unknownCamera = static_cast<ZariRar::CameraType>(7);
    const struct {
        const char* label;
        GraphSetup setup;
        void (*adjust)(ZariRarDecoderSettings&);
        const GraphFragments& fragments;
        std::string message;
    } cases[] = {
        {"Q50 at 3.0",
         {3.0, ZariRar::Q50},
         noAdjustment,
         broken,
         "Error parameterising internal image handler: Camera Q50/Q51 does not support "
         "this "
         "processing version"},
        {"Q51 at 4.0",
         {4.0, ZariRar::Q51},
         noAdjustment,
         broken,
         "Error parameterising internal image handler: Camera Q50/Q51 does not support "
         "this "
         "processing version"},
        {"broken fragments",
         {},
         noAdjustment,
         broken,
         "Malformed XML in prepareXmlRoot: Error reading Attributes. At line 1, col 8"},
        {"unknown camera at 3.0",
         {3.0, unknownCamera},
         noAdjustment,
         decipheredGraphFragments(),
         "Error parameterising bitDepth for internal image handler: unknown camera type 7"},
        {"unknown camera at 1.0, proxy factor 3",
         {1.0, unknownCamera, ZariRar::Video, ZariRar::ITU709, 3},
         noAdjustment,
         decipheredGraphFragments(),
         "Error parameterising bitDepth for internal image handler: unknown camera type 7"},
        {"burnt-in gain 0",
         {},
         [](ZariRarDecoderSettings& s) { s.setBurntInWhiteBalance(1, 0, 1); },
         decipheredGraphFragments(),
         "illegal white balance factors"},
        {"desired gain NaN",
         {},
         [](ZariRarDecoderSettings& s) {
             // The NaN desired gain is printed as nan in the message.
             static_cast<void>(s.setWhiteBalance(std::nan(""), 1.0, 1.0, false));
         },
         decipheredGraphFragments(),
         "illegal white balance factors nan 1.000000 1.000000"},
        {"negative gain",
         {},
         [](ZariRarDecoderSettings& s) { static_cast<void>(s.setWhiteBalance(-1, 1, 1, false)); },
         decipheredGraphFragments(),
         "illegal white balance factors -1.000000 1.000000 1.000000"},
        {"colour temperature NaN",
         {},
         [](ZariRarDecoderSettings& s) {
             static_cast<void>(s.setAdoptedWhite(ZariRar::Planckian, std::nan(""), 0.0, false));
         },
         decipheredGraphFragments(),
         "calcGainFactors2: colour temperature nan is not a number"},
        {"CDL slope NaN",
         {},
         [](ZariRarDecoderSettings& s) {
             // The look is needed so the CDL is written and its NaN slope is seen.
             s = lookSettings(true);
             static_cast<void>(s.setCDLSlope(std::nan(""), 1.0, 1.0));
         },
         decipheredGraphFragments(),
         "Error parameterising internal image handler: redSlope is not a finite number"},
    };
    static_cast<void>(nan);
    // The Q50 and Q51 rows pass broken fragments yet expect the camera message, so the camera
    // check comes before any parsing; an unknown camera type fails when the bit depth is chosen.
    for (const auto& c : cases) {
        ZariRarDecoderSettings settings = settingsFor(c.setup);
        c.adjust(settings);
        const std::string message = editFailure(settings, c.fragments);
        // find is used because messages may carry a prefix such as "Error parameterising internal
        // image handler: ".
        EXPECT_NE(message.find(c.message), std::string::npos) << c.label << ": " << message;
    }
    // Checks the whole prefix for a zero burnt-in gain; rfind from position 0 can only match at
    // the start.
    ZariRarDecoderSettings zeroBurntIn = settingsFor({});
    zeroBurntIn.setBurntInWhiteBalance(1, 0, 1);
    const std::string message = editFailure(zeroBurntIn);
    EXPECT_EQ(message.rfind("Error parameterising internal image handler: illegal white balance "
                            "factors ",
                            0),
              0u)
        << message;
}

// Under another root the ipgraph child is edited; nodes of unknown names, nodes
// without the selection attribute or a connection and params without a name
// stay as they are, and two nodes of one name are edited alike.
TEST_F(GraphEditors, LeaveWhatTheyDoNotKnowAsTheDescriptionHasIt) {
    GraphFragments fragments = decipheredGraphFragments();
    // Head and tail put the ipgraph element under a graphs root.
    fragments[ZariRarPrivate::headFragment] = "<graphs><ipgraph>";
    fragments[ZariRarPrivate::tailFragment] = "</ipgraph></graphs>";
    // Four nodes replace the debayering fragment. one and two are of type debayering, one with a
    // connection and a nameless param, two without a connection. three has an unknown type and a
    // connection to x, and four has no type.
    fragments[ZariRarPrivate::debayeringFragment] =
        "<node id=\"one\" type=\"debayering\"><param name=\"threshold\" value=\"1\"/>"
        "<param value=\"x\"/><connection parent=\"ImageInput\"/></node>"
        "<node id=\"two\" type=\"debayering\"><param name=\"threshold\" "
        "value=\"1\"/></node>"
        "<node id=\"three\" type=\"Unknown\"><param name=\"threshold\" value=\"1\"/>"
        "<connection parent=\"x\"/></node>"
        "<node id=\"four\"><param name=\"threshold\" value=\"1\"/></node>";
    const std::string text =
        ZariRarPrivate::parameteriseGraphV3(fragments, settingsFor({}), 1, kModel, kGroupId);
    const EditedGraph child(text);
    ASSERT_TRUE(child.parsed());
    // Both debayering nodes get the editor's threshold of 2048.
    EXPECT_EQ(child.value("one", "threshold"), "2048");
    EXPECT_EQ(child.value("two", "threshold"), "2048");
    // Only a node that has a connection is re-parented.
    EXPECT_EQ(child.parent("one"), "BayerColorBalance");
    EXPECT_EQ(child.parent("two"), "");
    EXPECT_EQ(child.value("three", "threshold"), "1");
    EXPECT_EQ(child.parent("three"), "x");
    EXPECT_EQ(child.value("four", "threshold"), "1");
    // The untouched nameless param is printed with a space before "/>".
    EXPECT_NE(text.find("<param value=\"x\" />"), std::string::npos) << text;
}

TEST_F(GraphEditors, PrintCompactTextThatParsesAgain) {
    for (const ChainCase& c : chainCases()) {
        const std::string text = edit(settingsFor(c.setup));
        // No newlines, no runs of spaces and no comments: the text is printed compactly and still
        // parses again.
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_EQ(text.find("  "), std::string::npos);
        EXPECT_EQ(text.find("<!--"), std::string::npos);
        EXPECT_TRUE(EditedGraph(text).parsed());
    }
}

// Numbers go into descriptions with a '.' whatever the process locale is.
TEST_F(GraphEditors, WriteTheSameTextsUnderACommaLocale) {
    // Texts made in the starting locale are the reference.
    std::vector<std::string> inC;
    for (const ChainCase& c : chainCases()) {
        inC.push_back(edit(settingsFor(c.setup)));
    }
    inC.push_back(edit(lookSettings(true)));
    // The name is copied because a later setlocale call may overwrite the text it returned.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // Without that locale the comparison would prove nothing, so the test is skipped.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    }
    // The probe shows that the comma is in force for printf-style formatting.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    std::vector<std::string> inComma;
    for (const ChainCase& c : chainCases()) {
        inComma.push_back(edit(settingsFor(c.setup)));
    }
    inComma.push_back(edit(lookSettings(true)));
    // The locale is restored before any assertion, so a failing ASSERT does not leave the process
    // in the comma locale.
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_STREQ(probe, "0,5");
    EXPECT_EQ(inComma, inC);
}

// Hostile settings either fail the edit or leave no "nan" or "inf" in the text.
TEST_F(GraphEditors, NeverWriteNanOrInfinity) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = std::numeric_limits<double>::max();
    // The hostile changes are NaN and ±1e300 factors, a crispness of INT_MAX, extreme and NaN
    // colour temperatures, an ISO of INT_MAX, a denormal burnt-in gain, huge and NaN printer
    // lights, a NaN CDL saturation and an unknown debayer mode.
    const std::vector<void (*)(ZariRarDecoderSettings&)> hostile{
        [](ZariRarDecoderSettings& s) {
            s.setDownsamplingSetting(std::nan(""), std::nan(""), 100);
        },
        [](ZariRarDecoderSettings& s) { s.setDownscaleSetting(1e300, -1e300, 1e300); },
        [](ZariRarDecoderSettings& s) { s.setDownsamplingSetting(1.5, 1.0, 2147483647); },
        [](ZariRarDecoderSettings& s) {
            static_cast<void>(s.setAdoptedWhite(ZariRar::Planckian, 1e308, -1e308, false));
        },
        [](ZariRarDecoderSettings& s) {
            static_cast<void>(s.setAdoptedWhite(ZariRar::Planckian, std::nan(""), 0.0, false));
            static_cast<void>(s.setWhiteBalance(1.0, 1.0, 1.0, false));
        },
        [](ZariRarDecoderSettings& s) { s.setISO(2147483647); },
        [](ZariRarDecoderSettings& s) { s.setBurntInWhiteBalance(1e-320, 1.0, 1.0); },
        [](ZariRarDecoderSettings& s) {
            s = lookSettings(true);
            static_cast<void>(s.setPrinterLights(1e308, std::nan(""), 0.0));
        },
        [](ZariRarDecoderSettings& s) {
            s = lookSettings(true);
            static_cast<void>(s.setCDLSaturationParameter(std::nan("")));
        },
        [](ZariRarDecoderSettings& s) {
            s.setDeBayeringMode(static_cast<ZariRar::DeBayeringMode>(-9));
        },
    };
    static_cast<void>(nan);
    static_cast<void>(huge);
    for (const double version : {1.0, 3.0, 4.0}) {
        for (size_t i = 0; i < hostile.size(); ++i) {
            ZariRarDecoderSettings settings = settingsFor({version});
            hostile[i](settings);
            // lookSettings replaces the whole settings, version included, so the version is set
            // again for each hostile change to be edited under all three versions.
            static_cast<void>(settings.setProcessingSettingsVersion(version));
            std::string text;
            // A thrown ErrorValue is an accepted outcome; only text that comes back must be free
            // of nan and inf.
            try {
                text = edit(settings);
            } catch (const ZariRar::ErrorValue&) {
                continue;
            }
            EXPECT_TRUE(EditedGraph(text).parsed()) << version << " " << i;
            // %f prints NaN and infinity in lowercase as nan and inf, so these searches catch any
            // of them that reached the text.
            EXPECT_EQ(text.find("nan"), std::string::npos) << version << " " << i;
            EXPECT_EQ(text.find("inf"), std::string::npos) << version << " " << i;
        }
    }
}

}  // namespace
