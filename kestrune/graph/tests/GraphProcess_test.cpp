/*
 * Tests Graph::process on small graphs of probe nodes that record "run <name>" and "free
 * <name>.out" events. Each test builds its graph through the WalkTest fixture, walks it from a
 * target, and checks the order of the events, the processed, skipped and clean counters, the dirty
 * flags of the out ports and the per-node times. Together they cover clean and lonely targets,
 * chains, diamonds and shared producers, freeing in memoryMode 1, in-place readers with and
 * without a pass-through node, and a failing node.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/tests/ThrownMessage.h"
#include "framework/tests/support/CapturedLog.h"
#include "graph/Graph.h"
#include "graph/tests/support/ProbeNode.h"

namespace {

using kestrune_test::ProbeEvents;
using kestrune_test::ProbeNode;
using kestrune_test::thrownMessage;
using ::testing::ElementsAre;

class WalkTest : public ::testing::Test {
protected:
    void SetUp() override { kestrune_test::startLogCapture(); }

    // By default a probe has one read-only "in" port and one "out" port; roots pass no in ports.
    ProbeNode* probe(const std::string& name,
                     const ProbeNode::InPorts& ins = {{"in", DataAccessRead}},
                     const std::vector<std::string>& outs = {"out"}) {
        nodes.push_back(std::make_unique<ProbeNode>(name, events, ins, outs));
        return nodes.back().get();
    }
    // root -> a -> b -> target
    void buildChain() {
        root = probe("root", {});
        a = probe("a");
        b = probe("b");
        target = probe("target");
        graph.connect(root, "out", a, "in");
        graph.connect(a, "out", b, "in");
        graph.connect(b, "out", target, "in");
    }
    void run(Node* node) {
        // Only the events are cleared here. The first test shows that the counters and nodeTimes
        // also describe only the last walk.
        events.clear();
        graph.process(node, "out", &info);
    }
    void expectCounts(int processed, int skipped, int clean) {
        EXPECT_EQ(graph.processedCount, processed);
        EXPECT_EQ(graph.skippedCount, skipped);
        EXPECT_EQ(graph.cleanCount, clean);
    }

    // The events are declared first and the nodes before the graph, so the graph is destroyed
    // first and the probes' event log is destroyed last.
    ProbeEvents events;
    std::vector<std::unique_ptr<ProbeNode>> nodes;
    Graph graph;
    NodeProcessInfo info;
    ProbeNode* root = nullptr;
    ProbeNode* a = nullptr;
    ProbeNode* b = nullptr;
    ProbeNode* target = nullptr;
};

// A node without inputs runs once; its output is then clean, so a second walk runs nothing and
// records no time.
TEST_F(WalkTest, CleanTargetAndLonelyTarget) {
    ProbeNode* lonely = probe("lonely", {});
    run(lonely);
    expectCounts(1, 0, 0);
    EXPECT_THAT(events, ElementsAre("run lonely"));
    ASSERT_EQ(graph.nodeTimes.size(), 1u);
    EXPECT_EQ(graph.nodeTimes[0].node, "ElementID(Probe:lonely)");

    run(lonely);
    expectCounts(0, 0, 1);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(graph.nodeTimes.empty());

    EXPECT_EQ(thrownMessage([&] { graph.process(nullptr, "out", &info); }),
              "Internal error: Node pointer is NULL");
}

// With memoryMode 1 each producer's image is freed right after its only reader runs, and its port
// stays dirty. The target keeps its one-colour image and is marked clean.
TEST_F(WalkTest, ChainRunsInOrderAndFreesEachImageAfterItsReader) {
    buildChain();
    graph.memoryMode = 1;
    run(target);
    expectCounts(4, 0, 0);
    EXPECT_THAT(events, ElementsAre("run root", "run a", "free root.out", "run b", "free a.out",
                                    "run target", "free b.out"));
    EXPECT_EQ(target->out().image.colors(), 1);
    EXPECT_TRUE(root->out().dirty && a->out().dirty && b->out().dirty);
    EXPECT_FALSE(target->out().dirty);
    ASSERT_EQ(graph.nodeTimes.size(), 4u);
    EXPECT_EQ(graph.nodeTimes[3].node, "ElementID(Probe:target)");
    EXPECT_GE(graph.totalSeconds, 0.0);
}

// After the first walk every port is clean. Marking root, a and target dirty while b stays clean
// lets the walk stop at b: one run, two skipped and one clean port.
TEST_F(WalkTest, CleanPortInTheChainSkipsItsProducers) {
    buildChain();
    run(target);
    root->out().dirty = a->out().dirty = target->out().dirty = true;
    run(target);
    // The root and a are skipped (a through the root's look-ahead mark); the target
    // runs from b's kept data.
    expectCounts(1, 2, 1);
    EXPECT_THAT(events, ElementsAre("run target"));
}

// A root with two readers is not skipped by a look-ahead. The dirty root and b run, while a, still
// clean, is counted as clean.
TEST_F(WalkTest, RootWithTwoReadersRunsWithoutLookAhead) {
    root = probe("root", {});
    a = probe("a");
    b = probe("b");
    target = probe("target", {{"in0", DataAccessRead}, {"in1", DataAccessRead}});
    graph.connect(root, "out", a, "in");
    graph.connect(root, "out", b, "in");
    graph.connect(a, "out", target, "in0");
    graph.connect(b, "out", target, "in1");
    run(target);
    expectCounts(4, 0, 0);

    root->out().dirty = b->out().dirty = target->out().dirty = true;
    run(target);
    // a only reads its input: the new data alone do not make it run.
    expectCounts(3, 0, 1);
    EXPECT_THAT(events, ElementsAre("run root", "run b", "run target"));
}

// Seven events: the root's run, the two side runs in either order, the root's free, the join's
// run, and the two side frees in either order.
TEST_F(WalkTest, DiamondFreesEachSideAfterTheJoin) {
    root = probe("root", {});
    a = probe("a");
    b = probe("b");
    target = probe("target", {{"in0", DataAccessRead}, {"in1", DataAccessRead}});
    graph.connect(root, "out", a, "in");
    graph.connect(root, "out", b, "in");
    graph.connect(a, "out", target, "in0");
    graph.connect(b, "out", target, "in1");
    graph.memoryMode = 1;
    run(target);
    // The root's image goes once both sides ran, the sides once the join ran.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0], "run root");
    EXPECT_EQ(events[3], "free root.out");
    EXPECT_EQ(events[4], "run target");
    EXPECT_THAT(std::vector<std::string>(events.begin() + 5, events.end()),
                ::testing::UnorderedElementsAre("free a.out", "free b.out"));
}

// An in-place reader marks its only producer dirty, so the next walk runs the producer again. Once
// a second in-place reader shares that output, the producer stays clean and only the changer runs.
TEST_F(WalkTest, InPlaceReaderDirtiesItsProducerUnlessShared) {
    root = probe("root", {});
    ProbeNode* changer = probe("changer", {{"in", DataAccessInPlace}});
    graph.connect(root, "out", changer, "in");
    run(changer);
    EXPECT_TRUE(root->out().dirty);
    changer->out().dirty = true;
    run(changer);
    EXPECT_THAT(events, ElementsAre("run root", "run changer"));

    ProbeNode* other = probe("other", {{"in", DataAccessInPlace}});
    graph.connect(root, "out", other, "in");
    ASSERT_TRUE(changer->in().sharedInput);
    run(changer);
    run(other);
    EXPECT_FALSE(root->out().dirty);
    changer->out().dirty = true;
    run(changer);
    EXPECT_THAT(events, ElementsAre("run changer"));
}

// The pass-through port hands the in-place mark on, so the root two steps upstream is marked
// dirty.
TEST_F(WalkTest, InPlaceReaderBehindAPassThroughDirtiesTheProducer) {
    root = probe("root", {});
    ProbeNode* pass = probe("pass", {{"in", DataAccessPropagate}});
    ProbeNode* changer = probe("changer", {{"in", DataAccessInPlace}});
    graph.connect(root, "out", pass, "in");
    graph.connect(pass, "out", changer, "in");
    run(changer);
    EXPECT_THAT(events, ElementsAre("run root", "run pass", "run changer"));
    EXPECT_TRUE(root->out().dirty);
}

// split runs once for both target ports; its second port, already filled in this walk, counts once
// as clean.
TEST_F(WalkTest, NodeFillingTwoNeededPortsRunsOnce) {
    root = probe("root", {});
    ProbeNode* split = probe("split", {{"in", DataAccessRead}}, {"out0", "out1"});
    target = probe("target", {{"in0", DataAccessRead}, {"in1", DataAccessRead}});
    graph.connect(root, "out", split, "in");
    graph.connect(split, "out0", target, "in0");
    graph.connect(split, "out1", target, "in1");
    run(target);
    expectCounts(3, 0, 1);
    EXPECT_THAT(events, ElementsAre("run root", "run split", "run target"));
}

// Both of target's ports read root's output, and in memoryMode 1 root's image is not freed during
// that walk.
TEST_F(WalkTest, ReaderOnTwoInPortsKeepsTheDataThatFrame) {
    root = probe("root", {});
    target = probe("target", {{"in0", DataAccessRead}, {"in1", DataAccessRead}});
    graph.connect(root, "out", target, "in0");
    graph.connect(root, "out", target, "in1");
    graph.memoryMode = 1;
    run(target);
    EXPECT_THAT(events, ElementsAre("run root", "run target"));
    EXPECT_EQ(root->out().image.colors(), 1);
}

// A node whose run fails.
class FailingProbe : public ProbeNode {
public:
    using ProbeNode::ProbeNode;
    void process(NodePortOut*, const NodeProcessInfo*) override {
        throw ErrorValue("failing probe broke");
    }
};

// The failure reaches the caller as the node's exception, and target never runs. The failing node
// is already counted as processed, and no total time is recorded. clear drops the graph's
// connections before the local failing probe is destroyed.
TEST_F(WalkTest, NodeFailureEndsTheWalk) {
    root = probe("root", {});
    auto failing = std::make_unique<FailingProbe>("failing", events,
                                                  ProbeNode::InPorts{{"in", DataAccessRead}});
    target = probe("target");
    graph.connect(root, "out", failing.get(), "in");
    graph.connect(failing.get(), "out", target, "in");
    EXPECT_EQ(thrownMessage([&] { run(target); }), "failing probe broke");
    EXPECT_THAT(events, ElementsAre("run root"));
    EXPECT_EQ(graph.processedCount, 2);
    EXPECT_EQ(graph.totalSeconds, 0.0);
    graph.clear();
}

}  // namespace
