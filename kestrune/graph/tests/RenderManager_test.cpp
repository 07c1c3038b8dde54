/*
 * Runs RenderManager end to end on a CPU-only manager from a support helper: each test loads an
 * XML graph description, sets render targets, runs frames, then reads the viewer port's image or
 * the fixture nodes' process counters. The tests check that a frame with no parameter change
 * processes no node, how malformed descriptions and lists of problems are worded, and when an
 * error code carries the frame number. They also check the order in which set-up steps are
 * checked, which GPU context calls a window sees per frame, and that every processor after the
 * first keeps the last description that loaded.
 */
#include "graph/RenderManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/GpuContext.h"
#include "framework/NodePortImg.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/FixtureNodes.h"
#include "framework/tests/support/FixturePlugin.h"
#include "graph/MetaNode.h"
#include "graph/tests/support/RuntimeSetUp.h"

namespace {

using kestrune_test::makeCpuRenderManager;
using kestrune_test::rootGainViewGraph;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Ids the tests look up in the graph that rootGainViewGraph describes.
const ElementIdHashedString kView("Viewer", "view");
const ElementIdHashedString kGain("Gain", "gain");
const ElementIdHashedString kRoot("Source", "root");

// Reaches the CPU node that the MetaNode under `id` wraps; the reference dynamic_cast throws
// std::bad_cast if that node is not of type Cpu.
template <class Cpu>
Cpu& cpuNodeOf(RenderManager& manager, const ElementIdHashedString& id) {
    auto* meta = dynamic_cast<MetaNode*>(manager.getNode(id));
    EXPECT_NE(meta, nullptr);
    return dynamic_cast<Cpu&>(*meta->getCpuNode());
}

// Answers a reference into the viewer's "out" port, so it shows whatever the latest frame wrote
// there.
const NodePortOutImg::Image& viewImage(RenderManager& manager) {
    return dynamic_cast<NodePortOutImg&>(*manager.getNode(kView)->getOutPort("out")).image;
}

class RenderManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        kestrune_test::startLogCapture();
        manager = makeCpuRenderManager();
        ASSERT_NE(manager, nullptr);
    }

    std::unique_ptr<RenderManager> manager;
};

// 100 times the gain of 2.5 set through the parameter store gives 250 in every sample, so the
// stored parameter overrides the "1.5" in the description.
TEST_F(RenderManagerTest, RunsAFrameAndSkipsCleanNodesOnTheNext) {
    ASSERT_EQ(manager->setXmlData(rootGainViewGraph(2, 3, 100, "1.5").c_str()).getMsg(), "");
    ASSERT_FALSE(manager->setRenderTargets({"view.out"}).isError());
    manager->getParameterStore().setParameter(kGain, NamedValue("gain", 2.5));

    ASSERT_EQ(manager->singleRun("").getMsg(), "");
    const NodePortOutImg::Image& image = viewImage(*manager);
    ASSERT_EQ(image.colors(), 3);
    EXPECT_EQ(image.color(0).rows(), 2);
    EXPECT_EQ(image.color(0).cols(), 3);
    EXPECT_TRUE(kestrune_test::allSamplesAre(image, 250));

    auto& gain = cpuNodeOf<kestrune_test::GainNode>(*manager, kGain);
    auto& root = cpuNodeOf<kestrune_test::SourceNode>(*manager, kRoot);
    EXPECT_EQ(gain.processCount, 1);
    EXPECT_EQ(root.processCount, 1);

    // Nothing changed since the last frame, so neither node runs again and the graph counts no
    // processed node.
    ASSERT_EQ(manager->singleRun("").getMsg(), "");
    EXPECT_EQ(gain.processCount, 1);
    EXPECT_EQ(root.processCount, 1);
    EXPECT_EQ(manager->getProcessor(0)->getGraph().processedCount, 0);
    EXPECT_TRUE(kestrune_test::allSamplesAre(viewImage(*manager), 250));

    // Changing the gain makes only the gain node run again: 100 times 0.5 gives 50.
    manager->getParameterStore().setParameter(kGain, NamedValue("gain", 0.5));
    ASSERT_EQ(manager->singleRun("").getMsg(), "");
    EXPECT_EQ(gain.processCount, 2);
    EXPECT_TRUE(kestrune_test::allSamplesAre(viewImage(*manager), 50));
}

// An <ipgraph> element nested in another root still loads; a description with no such element, an
// empty one, an unclosed node tag and a null pointer are each refused with a "Malformed XML: "
// message.
TEST_F(RenderManagerTest, WrappedIpgraphIsLoadedAndOtherRootsAreRefused) {
    const std::string wrapped = "<outer>" + rootGainViewGraph(1, 1, 7, "2.0") + "</outer>";
    EXPECT_FALSE(manager->setXmlData(wrapped.c_str()).isError());
    EXPECT_NE(manager->getNode(kView), nullptr);
    EXPECT_EQ(manager->setXmlData("<outer><other/></outer>").getMsg(),
              "Malformed XML: No <ipgraph> element found");
    EXPECT_EQ(manager->setXmlData("").getMsg().rfind("Malformed XML: ", 0), 0u);
    EXPECT_EQ(manager->setXmlData("<ipgraph>\n<node id=\"a\" type=\"Gain\">\n</ipgraph>").getMsg(),
              "Malformed XML: Error reading end tag. At line 3, col 1");
    EXPECT_EQ(manager->setXmlData(nullptr).getMsg(), "Malformed XML: No root element found");
}

TEST_F(RenderManagerTest, ProblemsAreListedLastFirstAboveTheirCount) {
    const ErrorValue answer =
        manager->setXmlData("<ipgraph>\n<node type=\"Gain\"/>\n<node id=\"x\"/>\n</ipgraph>");
    EXPECT_EQ(answer.getMsg(),
              "Node 'x' has no type attribute at line 3\n  - Found node with no id attribute at "
              "line 2\n  - Found 2 error(s).");
}

// Through singleRun the missing-targets error has code 0, while calling process() directly with
// frame 17 gives code 17.
TEST_F(RenderManagerTest, FrameWithoutTargetsCarriesTheFrameNumber) {
    ASSERT_FALSE(manager->setXmlData(rootGainViewGraph(1, 1, 7, "2.0").c_str()).isError());
    const ErrorValue answer = manager->singleRun("clip");
    EXPECT_EQ(answer.getMsg(), "No render targets have been set");
    EXPECT_EQ(answer.getErrorCode(), 0);
    ImageDefinition def;
    def.frameNumber = 17;
    const ErrorValue direct = manager->getProcessor(0)->process(def);
    EXPECT_EQ(direct.getMsg(), "No render targets have been set");
    EXPECT_EQ(direct.getErrorCode(), 17);
}

// An allocator that refuses every block with `code`.
class RefusingAllocator : public Oxel::Memory::MemAllocator {
public:
    explicit RefusingAllocator(int32_t code) : code_(code) {}
    // Every allocation fails with the code from the constructor and a null block.
    ErrorValue allocate(void*& block, uint64_t) override {
        block = nullptr;
        return ErrorValue(code_, "no room here");
    }
    ErrorValue release(void*&, uint64_t) override { return ErrorValue(); }
    // A clone refuses with the same code.
    Oxel::Memory::MemAllocator* clone() const override { return new RefusingAllocator(code_); }
    std::string name() const override { return "refusing"; }

private:
    int32_t code_;
};

// With code 44 the node's own code reaches the caller; with 0, process() fills in frame number 17
// instead, while singleRun answers `code` in both cases.
TEST(RenderManagerFailures, ANodeFailureKeepsItsOwnCodeAndOtherwiseCarriesTheFrameNumber) {
    kestrune_test::startLogCapture();
    for (const int32_t code : {44, 0}) {
        auto manager = makeCpuRenderManager(RefusingAllocator(code));
        ASSERT_NE(manager, nullptr);
        ASSERT_FALSE(manager->setXmlData(rootGainViewGraph(2, 3, 7, "2.0").c_str()).isError());
        ASSERT_FALSE(manager->setRenderTargets({"view"}).isError());
        ImageDefinition def;
        def.frameNumber = 17;
        const ErrorValue answer = manager->getProcessor(0)->process(def);
        EXPECT_THAT(answer.getMsg(), HasSubstr("failed to allocate memory: no room here"));
        EXPECT_EQ(answer.getErrorCode(), code != 0 ? code : 17);
        EXPECT_EQ(manager->singleRun("").getErrorCode(), code);
    }
}

// Loading a second description drops the targets set for the first, so a frame fails until they
// are set again; 8 times 2.0 gives 16.
TEST_F(RenderManagerTest, ANewDescriptionDropsTheTargetsOfTheOldOne) {
    ASSERT_FALSE(manager->setXmlData(rootGainViewGraph(1, 1, 7, "2.0").c_str()).isError());
    ASSERT_FALSE(manager->setRenderTargets({"view"}).isError());
    ASSERT_FALSE(manager->singleRun("").isError());
    ASSERT_FALSE(manager->setXmlData(rootGainViewGraph(1, 1, 8, "2.0").c_str()).isError());
    EXPECT_EQ(manager->singleRun("").getMsg(), "No render targets have been set");
    ASSERT_FALSE(manager->setRenderTargets({"view"}).isError());
    ASSERT_FALSE(manager->singleRun("").isError());
    EXPECT_TRUE(kestrune_test::allSamplesAre(viewImage(*manager), 16));
}

// Both the input name and the output path are limited to 1023 characters: a 1023-character name
// runs, while 1024 characters or a 2000-character path are refused before the frame runs.
TEST_F(RenderManagerTest, NamesLongerThanTheFrameRequestFieldsAreRefused) {
    ASSERT_FALSE(manager->setXmlData(rootGainViewGraph(1, 1, 7, "2.0").c_str()).isError());
    ASSERT_FALSE(manager->setRenderTargets({"view"}).isError());
    EXPECT_FALSE(manager->singleRun(std::string(1023, 'n')).isError());
    EXPECT_EQ(manager->singleRun(std::string(1024, 'n')).getMsg(),
              "Input name of 1024 characters is longer than 1023 characters");
    manager->setOutputPath(std::string(2000, 'p'));
    EXPECT_EQ(manager->singleRun("").getMsg(),
              "Output path of 2000 characters is longer than 1023 characters");
}

// An error set on the run state fails each later frame with its message and its code 3.
TEST_F(RenderManagerTest, RunStateErrorFailsEveryLaterFrame) {
    ASSERT_FALSE(manager->setXmlData(rootGainViewGraph(1, 1, 7, "2.0").c_str()).isError());
    ASSERT_FALSE(manager->setRenderTargets({"view"}).isError());
    manager->getMeState().setError(ErrorValue(3, "save failed"));
    EXPECT_EQ(manager->singleRun("").getMsg(), "save failed");
    EXPECT_EQ(manager->singleRun("").getErrorCode(), 3);
}

// A bare manager fails in a fixed order: no processors, then no thread pool, then, with the GPU
// on, no window; that failed initialize adds no processor.
TEST(RenderManagerSetUp, ChecksComeInTheirOrder) {
    kestrune_test::startLogCapture();
    RenderManager manager;
    EXPECT_EQ(manager.getNode(kView), nullptr);
    EXPECT_EQ(manager.setXmlData("<ipgraph/>").getMsg(), "No Processors available");
    EXPECT_EQ(manager.singleRun("").getMsg(),
              "internal error: startThreadPool() has not been called");

    EXPECT_EQ(manager.initialize(1, Oxel::Memory::StandardMemAllocator()).getMsg(),
              "GPU window has not been set.");
    EXPECT_EQ(manager.processorCount(), 0u);
    ASSERT_FALSE(manager.startThreadPool().isError());
    EXPECT_EQ(manager.singleRun("").getMsg(),
              "internal error: No threads available in the thread pool (thread count is zero)");

    // With the GPU off, each initialize(1, ...) adds one processor, so two calls give two
    // processors and a pool of two threads.
    manager.setGpuEnabled(false);
    ASSERT_FALSE(manager.initialize(1, Oxel::Memory::StandardMemAllocator()).isError());
    ASSERT_FALSE(manager.initialize(1, Oxel::Memory::StandardMemAllocator()).isError());
    EXPECT_EQ(manager.processorCount(), 2u);
    ASSERT_FALSE(manager.startThreadPool().isError());
    EXPECT_EQ(manager.getThreadPool().threadCount(), 2);
    EXPECT_EQ(manager.singleRun("").getMsg(), "No render targets have been set");
}

// Lists what the meta processor asks of the window's context.
class CountingContext : public vandor::GpuContext {
public:
    // Each override records its call in `calls`; makeContextCurrent fails while failCurrent is
    // set.
    CountingContext() : vandor::GpuContext("Test") {}
    ErrorValue requestContext() override {
        calls.push_back("request");
        return ErrorValue();
    }
    ErrorValue makeContextCurrent() override {
        calls.push_back("current");
        return failCurrent ? ErrorValue("no context here") : ErrorValue();
    }
    ErrorValue releaseContext() override {
        calls.push_back("release");
        return ErrorValue();
    }

    std::vector<std::string> calls;
    bool failCurrent = false;
};

TEST(RenderManagerSetUp, AGpuWindowsContextIsRequestedMadeCurrentPerFrameAndReleased) {
    kestrune_test::startLogCapture();
    CountingContext context;
    {
        // The manager lives only in this block, so its destruction, which releases the context, is
        // recorded before `calls` is checked: one request, one make-current per frame even when it
        // fails, one release.
        RenderManager manager;
        manager.getNodeFactory().setGpuEnabled(false);
        manager.setGpuWindow(&context);
        ASSERT_FALSE(manager.initialize(1, Oxel::Memory::StandardMemAllocator()).isError());
        ASSERT_FALSE(
            manager.getPluginManager().loadPlugins(new kestrune_test::FixturePlugin()).isError());
        ASSERT_FALSE(manager.startThreadPool().isError());
        ASSERT_FALSE(
            manager.setXmlData("<ipgraph><node id=\"s\" type=\"Source\"/></ipgraph>").isError());
        ASSERT_FALSE(manager.setRenderTargets({"s"}).isError());
        EXPECT_FALSE(manager.singleRun("").isError());
        context.failCurrent = true;
        EXPECT_EQ(manager.singleRun("").getMsg(), "no context here");
    }
    EXPECT_EQ(context.calls,
              (std::vector<std::string>{"request", "current", "current", "release"}));
}

// initialize adds processor 1, and a description that loads fills it as well. When a later
// description is refused (node "v" has no type), processor 0 loses its graph but processor 1 keeps
// the earlier one.
TEST(RenderManagerSetUp, EverySuccessfulDescriptionFillsTheFurtherProcessors) {
    kestrune_test::startLogCapture();
    auto manager = makeCpuRenderManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_FALSE(manager->initialize(1, Oxel::Memory::StandardMemAllocator()).isError());
    ASSERT_FALSE(manager->setXmlData(rootGainViewGraph(1, 1, 7, "2.0").c_str()).isError());
    EXPECT_NE(manager->getProcessor(1)->findNode(kView), nullptr);
    EXPECT_TRUE(manager->setXmlData("<ipgraph><node id=\"v\"/></ipgraph>").isError());
    EXPECT_EQ(manager->getProcessor(0)->findNode(kView), nullptr);
    EXPECT_NE(manager->getProcessor(1)->findNode(kView), nullptr);
}

}  // namespace
