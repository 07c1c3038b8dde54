/*
 * Tests `OxelInternalImageHandler` against fixture resources whose fake plugins and editor log
 * into a shared `HandlerFixtureRecord`. The record captures the graph fragments, thread settings,
 * group id, node builds and curve-table dumps. Tests build a handler with `ready()`, call
 * `parameterise`, `setThreading` or `setImageInput`, and then read either the record or the
 * handler's parameter store through `stored()`. Handlers that init successfully are paired with a
 * `HandlerReleaser`, which drops one `SharedThreadPoolRegistry` user. Settings that depend on the
 * process environment or on the curve-dump flag run inside `EXPECT_EXIT` child processes, or set
 * and unset their variables around a single call.
 */
#include "api/OxelInternalImageHandler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "FrameWriter.h"
#include "api/tests/support/HandlerFixtures.h"
#include "core/ZMlut.h"
#include "framework/SharedThreadPoolRegistry.h"

namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using ZariRar::ZariRarDecoderSettings;
using ZariRarPrivate::OxelInternalImageHandler;

class HandlerTest : public ::testing::Test {
protected:
    // The record is reached through a reference shared by all tests, so it is cleared before each
    // one to keep earlier counts and texts out of the checks.
    void SetUp() override { record.reset(); }

    // Construction alone is not enough: `init()` loads the plugins and may throw `ErrorValue`.
    // Each test that uses this also declares a `HandlerReleaser`.
    std::unique_ptr<OxelInternalImageHandler> ready() {
        auto handler = std::make_unique<OxelInternalImageHandler>(resources);
        handler->init();
        return handler;
    }

    // Parameters are keyed by an element id hashed from the type and name strings. "*", "*" is the
    // key that the thread count is stored under.
    std::vector<NamedValue> stored(OxelInternalImageHandler& handler, const char* type,
                                   const char* name) {
        return handler.renderManager().getParameterStore().getParameters(
            ElementIdHashedString(type, name));
    }

    kestrune_test::HandlerFixtureRecord& record = kestrune_test::handlerFixtureRecord();
    // The resources are copied into each handler, so a test can alter a copy without touching this
    // member.
    ZariRarPrivate::ImageHandlerResources resources =
        kestrune_test::fixtureResources(kestrune_test::sealedFixtureFragments());
};

// The registry user the handler took is given back as its decoder does.
struct HandlerReleaser {
    ~HandlerReleaser() { SharedThreadPoolRegistry::removeUser(); }
};

TEST_F(HandlerTest, EachMissingPluginRowFailsInitWithItsText) {
    const auto production = ZariRarPrivate::productionPluginRows();
    // For each production plugin row, only that row's factory is nulled in a copy of the
    // resources. `init` must then throw exactly that row's failure text; if it does not throw, the
    // row is reported.
    for (size_t row = 0; row < production.size(); ++row) {
        ZariRarPrivate::ImageHandlerResources missing = resources;
        missing.plugins[row].create = nullptr;
        OxelInternalImageHandler handler(missing);
        try {
            handler.init();
            ADD_FAILURE() << "row " << row << " did not fail";
        } catch (const ZariRar::ErrorValue& failure) {
            EXPECT_STREQ(failure.getMsg(), production[row].failure) << row;
        }
        // Drops the registry user for this attempt before the next handler is made, whether or not
        // init threw.
        SharedThreadPoolRegistry::removeUser();
    }
}

TEST_F(HandlerTest, StoredTextsAndThreadingReachTheEditor) {
    auto handler = ready();
    HandlerReleaser releaser;
    EXPECT_EQ(handler->colorSwitchName(), "ZARIRAR_SDK_COLOR_ALT");
    EXPECT_EQ(handler->curveDumpSwitchName(), "ZARIRAR_SDK_DUMP_CURVES");
    // The count set here must reach the editor by the next `parameterise`. The record keeps only
    // what the editor saw last.
    handler->setThreading(4);
    ASSERT_FALSE(handler->parameterise(ZariRarDecoderSettings()).isError());
    ASSERT_EQ(record.lastFragments.size(), ZariRarPrivate::kGraphFragmentCount);
    EXPECT_EQ(record.lastFragments.front(), "fragment 1");
    EXPECT_EQ(record.lastFragments.back(), "fragment 22");
    EXPECT_EQ(record.lastThreads, 4);
    EXPECT_EQ(record.lastThreadingModel, "shared-pthread-pool");
    // The thread group id is the handler's own address printed with "%p". The editor and the
    // unpacker must both hold that same text.
    char address[32];
    std::snprintf(address, sizeof(address), "%p", static_cast<const void*>(handler.get()));
    EXPECT_EQ(record.lastGroupId, address);
    EXPECT_EQ(handler->unpacker().getThreadGroupId(), address);
}

TEST_F(HandlerTest, RenderTargetsFollowTheSettings) {
    struct Case {
        double version;
        ZariRar::ColorEncoding encoding;
        ZariRar::ColorSpace space;
        bool proxy;
        const char* target;
    };
    // Each row pairs settings with the render target expected after `parameterise`. An encoding
    // value outside the enum, 7, leaves no target, and processing must then fail.
    const Case cases[] = {
        {1.0, ZariRar::Video, ZariRar::ITU709, false, "DownScale.out"},
        {2.0, ZariRar::Video, ZariRar::ITU709, true, "DownScaleProxy.out"},
        {3.0, ZariRar::Video, ZariRar::ITU709, false, "GammaCurveV3.out"},
        {3.0, ZariRar::LogK, ZariRar::Film, false, "ColorMatrixV3.out"},
        {4.0, ZariRar::LogK, ZariRar::Film, false, "SaturationMatrix.out"},
        {3.0, ZariRar::LogK, ZariRar::WideGamut, true, "DownScaleProxy.out"},
        {4.0, ZariRar::LogK, ZariRar::CameraNative, false, "DownScale.out"},
        {3.0, static_cast<ZariRar::ColorEncoding>(7), ZariRar::ITU709, false, ""},
    };
    auto handler = ready();
    HandlerReleaser releaser;
    // A 6×8 single-value input. After processing, plane 2 at the last row and column must still
    // read 321.
    std::vector<unsigned short> samples(8 * 6, 321);
    for (const Case& c : cases) {
        ZariRarDecoderSettings settings;
        // The editor takes any version; the settings setter would keep only known ones.
        settings.setColorEncoding(c.encoding);
        settings.setColorSpace(c.space);
        settings.setProxyMode(c.proxy);
        // The 2.0 row is set to 1.0 here. The target table still expects that row, which is in
        // proxy mode, to give "DownScaleProxy.out".
        ASSERT_FALSE(
            settings.setProcessingSettingsVersion(c.version == 2.0 ? 1.0 : c.version).isError());
        ASSERT_FALSE(handler->parameterise(settings).isError()) << c.target;
        EXPECT_EQ(handler->renderTargetText(), c.target) << c.version;
        ASSERT_FALSE(handler->setImageInput(samples.data(), 8, 6).isError());
        Brovik::img<unsigned short> image;
        const ZariRar::ErrorValue processed = handler->process(image);
        // An empty target means no render target was chosen. The processing error must then start
        // with the handler's prefix.
        if (*c.target == '\0') {
            EXPECT_THAT(processed.getMsg(),
                        StartsWith("OxelInternalImageHandler::process Error processing image: "));
        } else {
            ASSERT_FALSE(processed.isError()) << processed.getMsg();
            EXPECT_EQ(image.colors(), 3);
            EXPECT_EQ(image.planes()[2](5, 7), 321);
        }
    }
}

TEST_F(HandlerTest, SpecialRenderTargetOnlyWhenTheDescriptionNamesIt) {
    auto handler = ready();
    HandlerReleaser releaser;
    struct Case {
        const char* type;
        const char* name;
        const char* target;
    };
    // A special target is expected only when both environment variables are set and the name is a
    // node of the graph. An unknown name or a missing type leaves the version-3 default.
    const Case cases[] = {
        {"ColorMatrix", "ColorMatrixV3", "ColorMatrixV3.out"},
        {"ColorMatrix", "NotInTheGraph", "GammaCurveV3.out"},
        {nullptr, "ColorMatrixV3", "GammaCurveV3.out"},
    };
    for (const Case& c : cases) {
        if (c.type != nullptr) {
            ::setenv("ZARIRAR_SPECIAL_RENDERTARGET_TYPE", c.type, 1);
        }
        ::setenv("ZARIRAR_SPECIAL_RENDERTARGET_NAME", c.name, 1);
        // Changing the mark makes the editor see a new description, so `parameterise` reloads it
        // and rereads the environment variables.
        record.editorMark += "x";  // a new description each time
        // The variables are unset right after `parameterise` so they cannot reach later cases or
        // tests. The target is read afterwards, so it reflects what this one call chose.
        EXPECT_FALSE(handler->parameterise(ZariRarDecoderSettings()).isError());
        ::unsetenv("ZARIRAR_SPECIAL_RENDERTARGET_TYPE");
        ::unsetenv("ZARIRAR_SPECIAL_RENDERTARGET_NAME");
        EXPECT_EQ(handler->renderTargetText(), c.target) << c.name;
    }
}

TEST_F(HandlerTest, DescriptionIsReloadedOnlyWhenItChanges) {
    auto handler = ready();
    HandlerReleaser releaser;
    ASSERT_FALSE(handler->parameterise(ZariRarDecoderSettings()).isError());
    // The node count after the first load is the unit. Each further reload of the description adds
    // the same amount again.
    const int built = record.nodesBuilt;
    EXPECT_GT(built, 0);
    ZariRarDecoderSettings other;
    other.setISO(800);
    // Different settings with an unchanged description build no new nodes, yet the handler reports
    // the new settings as applied.
    ASSERT_FALSE(handler->parameterise(other).isError());
    EXPECT_EQ(record.nodesBuilt, built);
    EXPECT_TRUE(handler->isParameterisedWith(other));
    record.editorMark = "changed";
    ASSERT_FALSE(handler->parameterise(other).isError());
    EXPECT_EQ(record.nodesBuilt, 2 * built);
    // A failure forgets the description, so the same text is loaded again after it.
    record.editorFailure = "no";
    // After a failed load the handler no longer counts as parameterised with these settings.
    // Clearing the failure then reloads the unchanged text, which is the third build.
    EXPECT_TRUE(handler->parameterise(other).isError());
    EXPECT_FALSE(handler->isParameterisedWith(other));
    record.editorFailure.clear();
    ASSERT_FALSE(handler->parameterise(other).isError());
    EXPECT_EQ(record.nodesBuilt, 3 * built);
}

// Settings of version 4.0 with a look and the look LUT of a frame header.
ZariRarDecoderSettings lookSettings(bool lookApplied) {
    // Builds a layout-B frame header with processing version 4, a look name and a descending
    // 4096-entry look LUT (4095 down to 0). It writes the frame, reads it back from memory and
    // fills settings from the header. `lookApplied` decides whether the look is applied.
    KestruneFrames::FrameSpec spec;
    spec.layout = KestruneFrames::Layout::B;
    spec.fields.processingVersion = 4;
    spec.fields.lookName = "warm";
    for (uint16_t i = 0; i < 4096; ++i) {
        spec.lookLut.push_back(static_cast<uint16_t>(4095 - i));
    }
    const std::vector<uint8_t> bytes = KestruneFrames::writeFrame(spec);
    ZariRar::RawImageMetadata metadata;
    EXPECT_FALSE(ZariRar::readFileHeaderFromMemory(
                     metadata, reinterpret_cast<const char*>(bytes.data()), bytes.size())
                     .isError());
    ZariRarDecoderSettings settings;
    EXPECT_FALSE(settings.setFromFileHeader(metadata).isError());
    EXPECT_FALSE(settings.applyLook(lookApplied).isError());
    return settings;
}

TEST_F(HandlerTest, LookLutParameterIsStoredOnlyForAppliedLookLuts) {
    auto handler = ready();
    HandlerReleaser releaser;
    const ZariRarDecoderSettings look = lookSettings(true);
    ASSERT_TRUE(look.isLookLUTApplied());
    ASSERT_GT(look.getLookLutDepth(), 0);
    ASSERT_FALSE(handler->parameterise(look).isError());
    // With an applied look, "ToneMapCurveV3" holds exactly one parameter, "lookLutData". It is a
    // `ZMlut` whose depth and first entry match the settings' LUT, and the render target moves to
    // "ColorDecisionList.out".
    std::vector<NamedValue> values = stored(*handler, "ToneMapCurveV3", "ToneMapCurveV3");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].name, "lookLutData");
    const auto& lut = boost::any_cast<const ZMlut<unsigned short>&>(values[0].value);
    EXPECT_EQ(lut.depth(), uint32_t(look.getLookLutDepth()));
    EXPECT_EQ(lut.channel(0)[0], look.getLookLut()[0]);
    EXPECT_EQ(handler->renderTargetText(), "ColorDecisionList.out");

    ASSERT_FALSE(handler->parameterise(lookSettings(false)).isError());
    // Parameterising with the look not applied leaves no "ToneMapCurveV3" parameter behind from
    // the previous call.
    EXPECT_TRUE(stored(*handler, "ToneMapCurveV3", "ToneMapCurveV3").empty());
}

TEST_F(HandlerTest, ThreadingCountsModelsAndStrategies) {
    auto handler = ready();
    HandlerReleaser releaser;
    // A count of 0 stores neither the "DownScale" strategy nor the "*" thread count, and the
    // handler reports 1 thread.
    handler->setThreading(0);
    EXPECT_TRUE(stored(*handler, "DownScale", "DownScale").empty());
    EXPECT_TRUE(stored(*handler, "*", "*").empty());
    EXPECT_EQ(handler->numThreads(), 1);
    struct Case {
        int count;
        const char* model;  // of the environment; null: unset
        const char* strategy;
        const char* modelAfter;
    };
    // With the environment variable unset, or set to "Bogus", the model falls back to
    // "shared-pthread-pool". "Boost", "boost" and "None" are kept as given. Each row lists the
    // "DownScale" strategy text expected for its count.
    const Case cases[] = {
        {3, nullptr, "planes", "shared-pthread-pool"},
        {4, "Bogus", "stripes", "shared-pthread-pool"},
        {1, "Boost", "planes", "Boost"},
        {2, "boost", "stripes", "boost"},
        {6, "None", "stripes", "None"},
    };
    for (const Case& c : cases) {
        if (c.model != nullptr) {
            ::setenv("ZARIRAR_SDK_THREADING_MODEL", c.model, 1);
        }
        // The variable is read during `setThreading` and unset right after it. The model checked
        // below is therefore the one chosen in this call.
        handler->setThreading(c.count);
        ::unsetenv("ZARIRAR_SDK_THREADING_MODEL");
        EXPECT_EQ(handler->numThreads(), c.count);
        EXPECT_EQ(handler->threadingModel(), c.modelAfter) << c.count;
        // One count must reach three places: the handler, the unpacker and the "*" parameter, plus
        // the "DownScale" strategy.
        EXPECT_EQ(handler->unpacker().getNumThreads(), c.count);
        const std::vector<NamedValue> downscale = stored(*handler, "DownScale", "DownScale");
        ASSERT_EQ(downscale.size(), 1u);
        EXPECT_EQ(boost::any_cast<std::string>(downscale[0].value), c.strategy) << c.count;
        const std::vector<NamedValue> every = stored(*handler, "*", "*");
        ASSERT_EQ(every.size(), 1u);
        EXPECT_EQ(boost::any_cast<int>(every[0].value), c.count);
    }
    EXPECT_TRUE(OxelInternalImageHandler::isValidThreadingModel("OpenMP"));
    // The static check is case-sensitive for this name: "OpenMP" passes and "openmp" does not.
    EXPECT_FALSE(OxelInternalImageHandler::isValidThreadingModel("openmp"));
}

TEST_F(HandlerTest, ImageInputIsStoredInItsOrderAndTheFrameNeedsAGraph) {
    auto handler = ready();
    HandlerReleaser releaser;
    std::vector<unsigned short> samples(4 * 2, 7);
    // Width 4, height 2. The input is stored as four named values, and their order is what the
    // check below fixes.
    ASSERT_FALSE(handler->setImageInput(samples.data(), 4, 2).isError());
    std::vector<std::string> names;
    for (const NamedValue& value : stored(*handler, "ImageInput", "ImageInput")) {
        names.push_back(value.name);
    }
    EXPECT_THAT(names, ElementsAre("setWidth", "setHeight", "setColorPlanes", "setInputImage"));
    Brovik::img<unsigned short> image;
    // `process` without a prior `parameterise` has no graph to run, so it fails with the handler's
    // prefix.
    EXPECT_THAT(handler->process(image).getMsg(),
                StartsWith("OxelInternalImageHandler::process Error processing image: "));
}

TEST(HandlerMatrix, MultiplyMatrix3x3IsTheRowMajorProduct) {
    double a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const double b[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    // a is replaced by a·b in row-major order. Row 0 is (1,2,3); b's columns are (0,0,1), (1,0,0)
    // and (0,1,0), giving 3, 1, 2. b permutes a's columns.
    ASSERT_FALSE(OxelInternalImageHandler::multiplyMatrix3x3(a, b).isError());
    EXPECT_THAT(a, ElementsAre(3, 1, 2, 6, 4, 5, 9, 7, 8));
}

// The dump flag belongs to the process, so the check runs in a fresh one.
TEST_F(HandlerTest, CurveTablesAreDumpedOnceInTheFolderTheSwitchNames) {
    // In "threadsafe" style the child re-executes the test binary, so the child's dump flag starts
    // unset no matter what earlier tests did.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child makes a temporary folder and points the dump switch at "<tmp>/curves", which does
    // not exist yet. It inits two handlers in turn. It exits 0 only if there was exactly one table
    // dump, the dump prefix is the folder with a trailing '/', and the folder now exists. Exit
    // code 2 marks a setup failure.
    EXPECT_EXIT(
        {
            char pattern[] = "/tmp/kestrune-dump-XXXXXX";
            if (::mkdtemp(pattern) == nullptr) {
                std::exit(2);
            }
            const std::string folder = std::string(pattern) + "/curves";
            ::setenv("ZARIRAR_SDK_DUMP_CURVES", folder.c_str(), 1);
            record.reset();
            {
                OxelInternalImageHandler first(resources);
                first.init();
                OxelInternalImageHandler second(resources);
                second.init();
            }
            const bool made = ::access(folder.c_str(), F_OK) == 0;
            ::rmdir(folder.c_str());
            ::rmdir(pattern);
            std::exit(record.tableDumps == 1 && record.lastDumpPrefix == folder + "/" && made ? 0
                                                                                              : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Each row in a fresh process, for the dump flag. A folder whose parents are
// missing is made with them; one that cannot be made, a regular file at its
// name too, fails init with a text that ends with the system's reason however
// long the path.
TEST_F(HandlerTest, TheCurveTableFolderIsMadeWithItsParentsOrRefusedWithTheReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 100-character components are appended with '/' until the path passes 2100 characters for the
    // path under the regular file, and 5000 for the deep path.
    const std::string component(100, 'x');
    struct Row {
        std::string below;   // the folder, below a fresh one that holds a regular file "file"
        const char* reason;  // null: the folder is made
    };
    std::string underFile = "file";
    while (underFile.size() < 2100) {
        underFile += "/" + component;
    }
    std::string pastPathMax = "deep";
    while (pastPathMax.size() < 5000) {
        pastPathMax += "/" + component;
    }
    // The first row asks for three missing levels, with a space and a trailing '/' in the last
    // one. The other rows put the folder at, or under, a regular file, or make the path too long.
    // Each such row expects the matching strerror text.
    const Row rows[] = {
        {"nodump/sub/table folder/", nullptr},
        {"file", "Not a directory"},
        {underFile, "Not a directory"},
        {pastPathMax, "File name too long"},
    };
    for (const Row& row : rows) {
        EXPECT_EXIT(
            {
                char pattern[] = "/tmp/kestrune-dump-XXXXXX";
                if (::mkdtemp(pattern) == nullptr) {
                    std::exit(2);
                }
                const std::string base = pattern;
                std::FILE* file = std::fopen((base + "/file").c_str(), "w");
                if (file == nullptr || std::fclose(file) != 0) {
                    std::exit(2);
                }
                const std::string folder = base + "/" + row.below;
                ::setenv("ZARIRAR_SDK_DUMP_CURVES", folder.c_str(), 1);
                std::string failure;
                try {
                    OxelInternalImageHandler handler(resources);
                    handler.init();
                } catch (const ZariRar::ErrorValue& e) {
                    failure = e.getMsg();
                }
                const std::string made = base + "/nodump/sub/table folder";
                bool ok = false;
                if (row.reason == nullptr) {
                    ok = failure.empty() && ::access(made.c_str(), F_OK) == 0 &&
                         record.tableDumps == 1;
                } else {
                    // A refusal must start with the fixed prefix and the temporary folder, and end
                    // with ": " plus the reason. It must also stay shorter than `kMessageSize -
                    // 1`, even for the 5000-character path.
                    const std::string start = "Cannot create the curve table folder " + base;
                    const std::string end = std::string(": ") + row.reason;
                    ok = failure.size() < ZariRar::ErrorValue::kMessageSize - 1 &&
                         failure.compare(0, start.size(), start) == 0 &&
                         failure.size() > end.size() &&
                         failure.compare(failure.size() - end.size(), end.size(), end) == 0;
                }
                ::rmdir(made.c_str());
                ::rmdir((base + "/nodump/sub").c_str());
                ::rmdir((base + "/nodump").c_str());
                std::remove((base + "/file").c_str());
                ::rmdir(pattern);
                std::fprintf(stderr, "%s", failure.c_str());
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << row.below.substr(0, 40);
    }
}

}  // namespace
