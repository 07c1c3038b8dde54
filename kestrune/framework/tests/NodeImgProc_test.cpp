/*
 * Drives image-processing nodes through their message and process protocol using fixture nodes. A
 * SourceNode with samples of 100 feeds a GainNode, a SumNode or the local node types, and each
 * test checks the output port's image, dirty flag and plane sharing afterwards. NodeProtocolTest
 * processes the source once in SetUp and connects the gain, so every test starts from a filled
 * upstream image. ThreadingTest adds a ThreadedNode on the same source. The local classes expose
 * what the base decides: which planes compute writes into, which data access policy the in port
 * holds, and which thread settings the parallel processor held when compute ran.
 */
#include "framework/NodeImgProc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/ParallelProcessor.h"
#include "framework/ThreadingModel.h"
#include "framework/ThreadingParameters.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/FixtureNodes.h"

namespace {

using kestrune_test::allSamplesAre;
using kestrune_test::GainNode;
using kestrune_test::SourceNode;
using kestrune_test::SumNode;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Records the threading settings it was given.
class IdleProcessor : public GenericParallelProcessor {
public:
    // Does no work per thread, so the only thing a test can observe is the thread count and mode
    // the node applied to the processor.
    ErrorValue runThread(int32_t) override { return ErrorValue(); }
};

// A monadic node that splits its work; compute records what its processor held.
class ThreadedNode : public NodeImgProcMonadic {
public:
    ThreadedNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                 Oxel::Memory::MemAllocator* allocator)
        : NodeImgProcMonadic(id, alignment, allocator, DataAccessRead, false) {
        // Runs in the body, after the member processor below has been constructed; from here on
        // the node applies threading messages to this processor before compute.
        useParallelProcessor(processor);
    }

    IdleProcessor processor;
    // Copied from the processor inside compute, so a test can tell which thread count was in force
    // when the run reached compute, not when the message arrived.
    int32_t threadsSeen = 0;
    // Stays 0 when the run fails before compute, as when a thread count is refused.
    int computed = 0;

protected:
    void compute(NodePortOut*, const NodeProcessInfo*) override {
        ++computed;
        threadsSeen = processor.getNumThreads();
        produceLikeInput();
    }
};

// A gain whose in port is written in place.
class InPlaceGain : public GainNode {
public:
    InPlaceGain(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                Oxel::Memory::MemAllocator* allocator)
        : GainNode(id, alignment, allocator) {
        // Sets the policy the in port holds while enabled; disabling switches the port to
        // DataAccessPropagate and enabling restores this one, as
        // ASubclassPolicyHoldsFromConstructionOn checks.
        setEnabledPolicy(DataAccessInPlace);
    }
};

// Doubles every sample, in place when it may.
class InPlaceDouble : public NodeImgProcMonadic {
public:
    InPlaceDouble(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                  Oxel::Memory::MemAllocator* allocator)
        : NodeImgProcMonadic(id, alignment, allocator, DataAccessInPlace, false) {}

protected:
    void compute(NodePortOut*, const NodeProcessInfo*) override {
        const Image& in = inPort.getData();
        // Returns either the input image itself or a new image of the same shape. Each sample is
        // read before the same index is written, so the loop gives the same result in both cases;
        // with the source at 100, every output sample becomes 200.
        Image& out = produceInPlaceOrLikeInput();
        for (int32_t c = 0; c < in.colors(); ++c) {
            for (int32_t r = 0; r < in.rows(); ++r) {
                const unsigned short* from = in.color(c).row(r);
                unsigned short* to = out.color(c).row(r);
                for (int32_t x = 0; x < in.cols(); ++x) {
                    to[x] = static_cast<unsigned short>(from[x] * 2);
                }
            }
        }
    }
};

class NodeProtocolTest : public ::testing::Test {
protected:
    // The source is processed once here so that its out port holds an image before anything reads
    // it.
    void SetUp() override {
        kestrune_test::startLogCapture();
        source.value = 100;
        source.process(nullptr, nullptr);
        gain.inPort.connect(&source.outPort);
        // Drains what setup logged, so each test sees only the lines its own calls produce.
        kestrune_test::takeLoggedTexts();
    }

    SourceNode source{ElementIdHashedString("Source", "s"), Brovik::ImgAlignment(), nullptr};
    GainNode gain{ElementIdHashedString("Gain", "g"), Brovik::ImgAlignment(), nullptr};
};

TEST_F(NodeProtocolTest, ProcessInitialisesOnceThenComputes) {
    // Two runs but one Initializing line: initialisation happens on the first process only, while
    // compute runs each time.
    gain.process(nullptr, nullptr);
    gain.process(nullptr, nullptr);
    EXPECT_EQ(gain.processCount, 2);
    EXPECT_TRUE(gain.initialised);
    EXPECT_THAT(kestrune_test::takeLoggedTexts(), ElementsAre("ElementID(Gain:g)::Initializing"));
    EXPECT_FALSE(gain.outPort.dirty);
    // Source samples are 100 and stay 100, so the gain's default leaves them unchanged.
    EXPECT_TRUE(allSamplesAre(gain.outPort.image, 100));
}

TEST_F(NodeProtocolTest, ParameterMessagesMarkDirtyOnlyOnChange) {
    gain.process(nullptr, nullptr);
    // Rows are sent in order, so each depends on the one before. 2.0 changes the gain and dirties
    // the output, and 2.0 again changes nothing. The int 2 has the wrong type for a double
    // parameter and fails, keeping 2.0. Then 0.5 changes it again.
    const struct {
        boost::any value;
        Node::MsgReturnType type;
        bool dirty;
        double after;
    } cases[] = {
        {2.0, Node::Handled, true, 2.0},
        {2.0, Node::Handled, false, 2.0},
        {2, Node::Failed, false, 2.0},
        {0.5, Node::Handled, true, 0.5},
    };
    for (const auto& c : cases) {
        // Cleared before each message so the checks below see only what this message set.
        gain.outPort.dirty = false;
        const Node::MsgResult answer = gain.receiveMsg(NamedValue("gain", c.value));
        EXPECT_EQ(answer.returnType, c.type) << c.after;
        EXPECT_EQ(answer.outputsDirty, c.dirty) << c.after;
        EXPECT_EQ(gain.outPort.dirty, c.dirty) << c.after;
        EXPECT_FALSE(answer.policyChanged || answer.edgesChanged);
        EXPECT_EQ(gain.gain, c.after);
    }
    gain.process(nullptr, nullptr);
    // 100 times the last accepted gain of 0.5 gives 50.
    EXPECT_TRUE(allSamplesAre(gain.outPort.image, 50));

    // A refused value leaves the stored one alone: rows stays at its default of 4.
    const Node::MsgResult refused = source.receiveMsg(NamedValue("rows", -1));
    EXPECT_EQ(refused.returnType, Node::Failed);
    EXPECT_EQ(refused.getMsg(), "'rows' must not be negative");
    EXPECT_EQ(source.rows, 4);
    // A misspelled name is not a failure of a known parameter but an unknown message.
    EXPECT_EQ(gain.receiveMsg(NamedValue("gian", 1.0)).returnType, Node::UnknownMessage);
}

TEST_F(NodeProtocolTest, OutputNeverOverwritesThePlanesItPassedThrough) {
    ASSERT_EQ(gain.receiveMsg(NamedValue("disable", true)).returnType, Node::Handled);
    gain.process(nullptr, nullptr);
    // While disabled the node passes its input through, so the out port maps the source's planes
    // rather than copying them.
    ASSERT_EQ(gain.outPort.image.color(0).data(), source.outPort.image.color(0).data());
    // Enabled again without the base's help: the port still shares the source's planes.
    gain.disabled = false;
    // The fields are set directly, so the base does none of its re-enable work, and the out port
    // still shares the source's planes when compute runs.
    gain.inPort.dataAccessPolicy = DataAccessRead;
    gain.gain = 2.0;
    gain.process(nullptr, nullptr);
    // Output 200 with the source still at 100 shows that compute wrote into planes of its own, not
    // the shared ones.
    EXPECT_TRUE(allSamplesAre(gain.outPort.image, 200));
    EXPECT_TRUE(allSamplesAre(source.outPort.image, 100));
}

TEST_F(NodeProtocolTest, AFailedComputeLeavesTheOutputDirty) {
    SourceNode other{ElementIdHashedString("Source", "t"), Brovik::ImgAlignment(), nullptr};
    other.rows = 5;
    // Five rows here against the fixture source's four, so the two inputs of the sum differ in
    // size and its compute throws.
    other.process(nullptr, nullptr);
    SumNode sum{ElementIdHashedString("Sum", "sum"), Brovik::ImgAlignment(), nullptr};
    sum.inPort0.connect(&source.outPort);
    sum.inPort1.connect(&other.outPort);
    EXPECT_THROW(sum.process(nullptr, nullptr), ErrorValue);
    // The throw leaves the output dirty, so a later run will compute it again.
    EXPECT_TRUE(sum.outPort.dirty);
}

TEST_F(NodeProtocolTest, ASubclassPolicyHoldsFromConstructionOn) {
    InPlaceGain inPlace{ElementIdHashedString("Gain", "p"), Brovik::ImgAlignment(), nullptr};
    // The policy set in the subclass constructor is already in force, both on the port and as
    // reported by the node.
    EXPECT_EQ(inPlace.inPort.dataAccessPolicy, DataAccessInPlace);
    EXPECT_EQ(inPlace.getDataAccessPolicy(), DataAccessInPlace);
    ASSERT_EQ(inPlace.receiveMsg(NamedValue("disable", true)).returnType, Node::Handled);
    // Disabling replaces the port's policy; enabling below brings back the one chosen at
    // construction.
    EXPECT_EQ(inPlace.inPort.dataAccessPolicy, DataAccessPropagate);
    ASSERT_EQ(inPlace.receiveMsg(NamedValue("disable", false)).returnType, Node::Handled);
    EXPECT_EQ(inPlace.inPort.dataAccessPolicy, DataAccessInPlace);
}

TEST_F(NodeProtocolTest, InPlaceOnlyWhileNoOtherConsumerReadsTheInput) {
    InPlaceDouble node{ElementIdHashedString("Double", "d"), Brovik::ImgAlignment(), nullptr};
    node.inPort.connect(&source.outPort);
    // Another consumer reads the source's image, so the node may not write in place and gets new
    // planes: output 200, with the source unchanged at 100.
    node.inPort.sharedInput = true;
    node.process(nullptr, nullptr);
    EXPECT_NE(node.outPort.image.color(0).data(), source.outPort.image.color(0).data());
    EXPECT_TRUE(allSamplesAre(node.outPort.image, 200));
    EXPECT_TRUE(allSamplesAre(source.outPort.image, 100));
    EXPECT_FALSE(node.outPort.dirty);

    node.inPort.sharedInput = false;
    // With no other reader the node writes into the source's planes, turning them from 100 into
    // 200.
    node.process(nullptr, nullptr);
    EXPECT_EQ(node.outPort.image.color(0).data(), source.outPort.image.color(0).data());
    EXPECT_TRUE(allSamplesAre(source.outPort.image, 200));

    // Shared again: the planes the port still maps are the source's, so it gets its own.
    node.inPort.sharedInput = true;
    node.process(nullptr, nullptr);
    EXPECT_NE(node.outPort.image.color(0).data(), source.outPort.image.color(0).data());
    EXPECT_TRUE(allSamplesAre(source.outPort.image, 200));
    // The new planes are doubled from the source's 200, giving 400, while the source keeps 200.
    EXPECT_TRUE(allSamplesAre(node.outPort.image, 400));
}

class ThreadingTest : public NodeProtocolTest {
protected:
    void SetUp() override {
        // Runs the base setup first, so the source already holds its image when the threaded node
        // connects.
        NodeProtocolTest::SetUp();
        node.inPort.connect(&source.outPort);
    }
    Node::MsgResult send(const char* name, boost::any value) {
        // Clears dirty before sending so the caller can check whether this message alone marked
        // the output.
        node.outPort.dirty = false;
        return node.receiveMsg(NamedValue(name, std::move(value)));
    }

    ThreadedNode node{ElementIdHashedString("Threaded", "t"), Brovik::ImgAlignment(), nullptr};
};

TEST_F(ThreadingTest, SettingsReachTheProcessorBeforeTheNextCompute) {
    // A node without a parallel processor has no threading state and does not know the threading
    // messages.
    EXPECT_EQ(gain.threading(), nullptr);
    EXPECT_EQ(gain.receiveMsg(NamedValue("setNumCpuThreads", 2)).returnType, Node::UnknownMessage);

    node.process(nullptr, nullptr);
    // Before any threading message, the processor runs one thread in the default mode.
    EXPECT_EQ(node.threadsSeen, 1);
    EXPECT_EQ(node.processor.getThreadingMode(), THREADING_DEFAULT);

    const struct {
        const char* name;
        boost::any value;
    } messages[] = {{"setNumCpuThreads", 3},
                    {"setThreadingModel", std::string("None")},
                    {"setThreadingGroupId", std::string("render")}};
    // Each setting is answered Handled without dirtying the output; the settings only change how
    // the next run is split.
    for (const auto& m : messages) {
        const Node::MsgResult answer = send(m.name, m.value);
        EXPECT_EQ(answer.returnType, Node::Handled) << m.name;
        EXPECT_FALSE(answer.outputsDirty) << m.name;
        EXPECT_FALSE(node.outPort.dirty) << m.name;
    }
    EXPECT_EQ(node.processor.getNumThreads(), 1) << "applied at the next run only";
    // This run applies all three settings before compute, which then sees 3 threads and
    // THREADING_NONE, and nothing is left pending.
    node.process(nullptr, nullptr);
    EXPECT_EQ(node.threadsSeen, 3);
    EXPECT_EQ(node.processor.getThreadingMode(), THREADING_NONE);
    EXPECT_FALSE(node.threading()->pending());
}

TEST_F(ThreadingTest, RefusedSettings) {
    // An unknown model name fails at once, and the model stays default.
    const Node::MsgResult unknown = send("setThreadingModel", std::string("fastest"));
    EXPECT_EQ(unknown.returnType, Node::Failed);
    EXPECT_EQ(unknown.getMsg(), "invalid threading model 'fastest'");
    EXPECT_EQ(node.threading()->model, "default");

    // A count above kMaxThreads is accepted as a message; it is refused only when process applies
    // it to the processor.
    ASSERT_EQ(send("setNumCpuThreads", GenericParallelProcessor::kMaxThreads + 1).returnType,
              Node::Handled);
    try {
        node.process(nullptr, nullptr);
        FAIL() << "a refused thread count must fail the run";
    } catch (const ErrorValue& failure) {
        EXPECT_THAT(failure.getMsg(), ::testing::StartsWith("setNumThreads failed"));
    }
    // The run fails before compute and the setting stays pending, so the next run will try to
    // apply it again.
    EXPECT_EQ(node.computed, 0);
    EXPECT_TRUE(node.threading()->pending());
}

}  // namespace
