/*
 * Tests DownScaleCpuNode through NodeHarness. The checks cover: "off" copying the input, disable
 * passing the buffer on, a first run without a thread count failing, the engine against the
 * method-10 path, reuse of the output buffer, and allocation failures becoming messages. Tests
 * that inspect the log first switch every level on and drain the shared capture, so
 * capturedTexts() only sees lines from that test's own runs. harness holds the node by reference
 * and is declared after it, so the node is built first.
 */
#include "nodes/scale/DownScaleCpuNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/tests/LogCapture.h"
#include "nodes/scale/tests/DownScaleNodeHarness.h"

namespace {

using namespace scale_test;

class DownScaleCpuNodeTest : public ::testing::Test {
protected:
    // A null allocator is passed; AllocationFailuresBecomeErrorValues passes its own allocator
    // instead.
    DownScaleCpuNode node{ElementIdHashedString("DownScale", "n"), Brovik::ImgAlignment(), nullptr};
    NodeHarness harness{node};
};

// take() empties the shared capture, so a second call only returns lines logged since the first;
// body() strips each line down to its text.
std::vector<std::string> capturedTexts() {
    std::vector<std::string> texts;
    for (const std::string& line : kestrune_test::sharedCapture().take()) {
        texts.push_back(kestrune_test::body(line));
    }
    return texts;
}

bool logged(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

TEST_F(DownScaleCpuNodeTest, OffCopiesTheInputAndStillLogs) {
    // The first call makes sure the capture exists before levels are raised, and the take() after
    // it discards anything logged earlier.
    kestrune_test::sharedCapture();
    BasicLogger::instance()->setAllLevels(true);
    kestrune_test::sharedCapture().take();
    ASSERT_FALSE(harness.send("setDownScale", std::string("off")).isError());
    const Image input = noiseImage(3, 20, 30);
    const Image& output = harness.run(input);
    EXPECT_TRUE(sameSamples(output, input));
    // Different data pointers show that "off" produces a copy, unlike disable, which hands on the
    // input buffer itself.
    EXPECT_NE(output.color(0).data(), input.color(0).data());
    const std::vector<std::string> texts = capturedTexts();
    EXPECT_TRUE(
        logged(texts, ">>>>>>>>>>>>> Downscale Version Oct 21 2011 15:18:11 <<<<<<<<<<<<<"));
    EXPECT_TRUE(logged(texts, "Downscaling with method 0"));
    EXPECT_TRUE(logged(texts, "process: BENCH Downscale "));
}

TEST_F(DownScaleCpuNodeTest, DisabledPassesTheInputThrough) {
    const Node::MsgResult answer = harness.send("disable", true);
    EXPECT_EQ(answer.returnType, Node::Handled);
    const Image input = noiseImage(3, 20, 30);
    const Image& output = harness.run(input);
    EXPECT_EQ(output.color(0).data(), input.color(0).data());
    EXPECT_EQ(output.cols(), 30);
}

TEST_F(DownScaleCpuNodeTest, FirstRunWithoutThreadsFailsNamedAndLogged) {
    kestrune_test::sharedCapture();
    BasicLogger::instance()->setAllLevels(true);
    kestrune_test::sharedCapture().take();
    // With no CPU thread count set, the run throws. The rfind(..., 0) == 0 test checks that the
    // message starts with the node's failure line.
    const std::string text = thrownText([&] { harness.run(constantImage(3, 30, 30, 9)); });
    const std::vector<std::string> texts = capturedTexts();
    EXPECT_EQ(text.rfind("Processing failed in node ElementID(DownScale:n)\n  - ", 0), 0u) << text;
    EXPECT_TRUE(logged(texts, "process failed: ")) << text;
    EXPECT_TRUE(node.outPort.dirty);

    // After one thread is set, a 30-column input gives 30 * 2 / 3 = 20 columns and a clean port. A
    // sharpness change reports dirty outputs and marks the port again.
    ASSERT_FALSE(harness.send("setNumCpuThreads", 1).isError());
    EXPECT_EQ(harness.run(constantImage(3, 30, 30, 9)).cols(), 20);
    EXPECT_FALSE(node.outPort.dirty);
    EXPECT_TRUE(harness.send("setSharpness", 120).outputsDirty);
    EXPECT_TRUE(node.outPort.dirty);
}

// The fixed-point engine and the reference filter of its own kernel agree.
TEST_F(DownScaleCpuNodeTest, EngineWithinTwoOfTheMultiphasePath) {
    // Method 0 is the fixed-point engine; method 10 gives the reference it is compared with. The
    // inputs are smooth ramps that wrap at 60000, and each ratio must stay within 2 codes
    // everywhere.
    ASSERT_FALSE(harness.send("setNumCpuThreads", 1).isError());
    for (const char* ratio : {"1_50", "1_40", "2_00", "1_25"}) {
        SCOPED_TRACE(ratio);
        ASSERT_FALSE(harness.send("setDownScale", std::string(ratio)).isError());
        const Image input = makeImage(3, 90, 180, [](int32_t p, int32_t r, int32_t c) {
            return static_cast<unsigned short>((r * 311 + c * 173 + p * 9000) % 60000);
        });
        ASSERT_FALSE(harness.send("setMethod", 0).isError());
        const std::vector<unsigned short> engine = samples(harness.run(input));
        ASSERT_FALSE(harness.send("setMethod", 10).isError());
        const std::vector<unsigned short> reference = samples(harness.run(input));
        ASSERT_EQ(engine.size(), reference.size());
        int worst = 0;
        for (size_t i = 0; i < engine.size(); ++i) {
            worst = std::max(worst, std::abs(engine[i] - reference[i]));
        }
        EXPECT_LE(worst, 2);
    }
}

TEST_F(DownScaleCpuNodeTest, WarmFrameReusesTheOutputUnlessSomeoneHoldsIt) {
    ASSERT_FALSE(harness.send("setNumCpuThreads", 1).isError());
    const Image input = noiseImage(3, 30, 45);
    // On a warm node, a second run of the same size writes into the same buffer.
    const unsigned short* first = harness.run(input).color(0).data();
    EXPECT_EQ(harness.run(input).color(0).data(), first);

    // While kept still holds the frame, the next run must use a different buffer and leave kept's
    // samples as they were.
    const Image kept = node.outPort.image;  // a consumer keeps the frame
    const std::vector<unsigned short> before = samples(kept);
    EXPECT_NE(harness.run(noiseImage(3, 30, 45, 7)).color(0).data(), first);
    EXPECT_EQ(samples(kept), before);
}

// An allocator that throws instead of answering.
class ThrowingAllocator : public Oxel::Memory::MemAllocator {
public:
    // allocate() throws std::bad_alloc instead of returning an ErrorValue; release() only nulls
    // the block.
    ErrorValue allocate(void*&, uint64_t) override { throw std::bad_alloc(); }
    ErrorValue release(void*& block, uint64_t) override {
        block = nullptr;
        return ErrorValue();
    }
    MemAllocator* clone() const override { return new ThrowingAllocator(); }
    std::string name() const override { return "throwing"; }
};

// Both the copying "off" path and the 1_50 filter path must turn the exception into the node's
// failure message mentioning "alloc". catch (...) records any other exception as text, so it fails
// the expectations instead of ending the test.
TEST(DownScaleCpuNode, AllocationFailuresBecomeErrorValues) {
    ThrowingAllocator allocator;
    for (const char* setting : {"off", "1_50"}) {
        SCOPED_TRACE(setting);
        DownScaleCpuNode node(ElementIdHashedString("DownScale", "n"), Brovik::ImgAlignment(),
                              &allocator);
        NodeHarness harness(node);
        ASSERT_FALSE(harness.send("setNumCpuThreads", 1).isError());
        ASSERT_FALSE(harness.send("setDownScale", std::string(setting)).isError());
        std::string text;
        try {
            harness.run(constantImage(3, 30, 30, 1));
        } catch (const ErrorValue& failure) {
            text = failure.getMsg();
        } catch (...) {
            text = "another exception";
        }
        EXPECT_EQ(text.rfind("Processing failed in node ElementID(DownScale:n)\n  - ", 0), 0u)
            << text;
        EXPECT_NE(text.find("alloc"), std::string::npos) << text;
    }
}

}  // namespace
