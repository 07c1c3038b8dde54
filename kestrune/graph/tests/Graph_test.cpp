/*
 * Exercises Graph on nodes it does not own: GraphTest keeps every node in owned and hands the
 * graph raw pointers, and because graph is declared last it is destroyed before those nodes. Tests
 * build small topologies from fixture-plug-in nodes or ProbeNode doubles, whose in-port policies,
 * internal edges and message answers each test sets. They then check process orders, refused
 * connections and what they leave behind, shared-input marking, deletion and disconnection,
 * message routing by name pattern, and dirty-flag propagation. Failures are read as thrown text
 * and compared word for word.
 */
#include "graph/Graph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/tests/ThrownMessage.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/FixtureNodes.h"
#include "framework/tests/support/FixturePlugin.h"
#include "graph/tests/support/ProbeNode.h"

namespace {

using kestrune_test::ProbeEvents;
using kestrune_test::ProbeNode;
using kestrune_test::thrownMessage;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Default in ports of probe: one port "in" that only reads. Passing {} instead makes a node with
// no in ports, used as a graph source.
const ProbeNode::InPorts kReadIn = {{"in", DataAccessRead}};

class GraphTest : public ::testing::Test {
protected:
    void SetUp() override { kestrune_test::startLogCapture(); }

    // A node of the fixture plug-in, made as the factory makes it.
    Node* fixture(const std::string& type, const std::string& name) {
        // The id is built from the type and the given name, so names() reports the name passed
        // here.
        owned.emplace_back(plugin.createCpuNode(type, ElementIdHashedString(type, name),
                                                Brovik::ImgAlignment(), nullptr));
        return owned.back().get();
    }
    // Every probe records into the shared events and is held by owned, so its pointer stays valid
    // until the fixture ends, across graph.clear() and deleteNode.
    ProbeNode* probe(const std::string& name, const ProbeNode::InPorts& ins = kReadIn,
                     const std::vector<std::string>& outs = {"out"},
                     const std::string& type = "Probe") {
        auto node = std::make_unique<ProbeNode>(name, events, ins, outs, type);
        ProbeNode* raw = node.get();
        owned.push_back(std::move(node));
        return raw;
    }
    std::string connectFailure(Node* from, const std::string& out, Node* to,
                               const std::string& in) {
        return thrownMessage([&] { graph.connect(from, out, to, in); });
    }
    // Instance names in the order the graph returned the nodes, for comparing orders as plain
    // strings.
    static std::vector<std::string> names(const std::vector<Node*>& nodes) {
        std::vector<std::string> result;
        for (Node* node : nodes) {
            result.push_back(node->getId().getInstanceName());
        }
        return result;
    }

    kestrune_test::FixturePlugin plugin;
    ProbeEvents events;
    std::vector<std::unique_ptr<Node>> owned;
    Graph graph;
};

// Process order lists producers before consumers and ends at the asked-for node: for the chain
// root→a→b→target it is exactly root, a, b, target, and asking for a stops there. In the diamond
// only the ends are fixed, since left and right do not depend on each other.
TEST_F(GraphTest, ChainAndDiamondOrders) {
    Node* root = fixture("Source", "root");
    Node* a = fixture("Gain", "a");
    Node* b = fixture("Gain", "b");
    Node* target = fixture("Gain", "target");
    graph.connect(root, "out", a, "in");
    graph.connect(a, "out", b, "in");
    graph.connect(b, "out", target, "in");
    EXPECT_THAT(names(graph.getProcessOrder(target, "out")),
                ElementsAre("root", "a", "b", "target"));
    EXPECT_THAT(names(graph.getRootNodes(target, "out")), ElementsAre("root"));
    EXPECT_THAT(names(graph.getProcessOrder(a, "out")), ElementsAre("root", "a"));

    // The nodes live on in owned, so root is reused below.
    graph.clear();
    Node* left = fixture("Gain", "left");
    Node* right = fixture("Gain", "right");
    Node* sum = fixture("Sum", "sum");
    graph.connect(root, "out", left, "in");
    graph.connect(root, "out", right, "in");
    graph.connect(left, "out", sum, "in0");
    graph.connect(right, "out", sum, "in1");
    const std::vector<std::string> order = names(graph.getProcessOrder(sum, "out"));
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order.front(), "root");
    EXPECT_EQ(order.back(), "sum");
    EXPECT_THAT(order, UnorderedElementsAre("root", "left", "right", "sum"));
    EXPECT_THAT(names(graph.getRootNodes(sum, "out")), ElementsAre("root"));

    Node* lonely = fixture("Gain", "lonely");
    // A node with no edges orders to itself alone; an unknown out port throws instead of answering
    // empty.
    EXPECT_THAT(names(graph.getProcessOrder(lonely, "out")), ElementsAre("lonely"));
    EXPECT_EQ(thrownMessage([&] { graph.getProcessOrder(lonely, "nope"); }),
              "Out port with ID 'nope' not found in node ElementID(Gain:lonely)");
}

// At first both root and other feed a's out, so both appear. The rewire message below changes a's
// internal edges and the order must follow, which shows a cached order is dropped when a node
// reports changed edges.
TEST_F(GraphTest, OrderIsCachedUntilTheGraphChanges) {
    ProbeNode* root = probe("root", {});
    ProbeNode* a = probe("a", {{"in0", DataAccessRead}, {"in1", DataAccessRead}});
    ProbeNode* other = probe("other", {});
    graph.connect(root, "out", a, "in0");
    graph.connect(other, "out", a, "in1");
    EXPECT_THAT(names(graph.getProcessOrder(a, "out")), UnorderedElementsAre("root", "other", "a"));

    // The node's paths change: only in0 feeds out now.
    a->edges = std::make_unique<std::vector<NodeConnection>>(
        std::vector<NodeConnection>{NodeConnection(a->in(0).getId(), a->out().getId())});
    Node::MsgResult changed;
    changed.edgesChanged = true;
    a->answers["rewire"] = changed;
    bool graphChanged = false;
    // The answer carries edgesChanged, so sendMsg reports the graph as changed through the flag.
    graph.sendMsg(ElementIdHashedString("Probe", "a"), NamedValue("rewire", 1), &graphChanged);
    EXPECT_TRUE(graphChanged);
    EXPECT_THAT(names(graph.getProcessOrder(a, "out")), ElementsAre("root", "a"));
}

TEST_F(GraphTest, RefusedConnectionsLeaveTheGraphAsItWas) {
    ProbeNode* source = probe("source", {});
    ProbeNode* second = probe("second", {});
    ProbeNode* a = probe("a", {{"in", DataAccessRead}, {"loop", DataAccessRead}});
    ProbeNode* b = probe("b");
    graph.connect(source, "out", a, "in");
    graph.connect(a, "out", b, "in");
    // Three refusals against a, each with its full thrown text: a second identical edge, a second
    // writer on an in port already fed, and an edge b→a.loop that would close a→b→a.
    const struct {
        const char* what;
        Node* from;
        const char* in;
        const char* message;
    } cases[] = {
        {"parallel edge", source, "in",
         "Connecting ElementID(Probe:source)out with ElementID(Probe:a)in failed\n  - "
         "connection introduces a parallel edge in the graph"},
        {"linked in port", second, "in",
         "Connecting ElementID(Probe:second)out with ElementID(Probe:a)in failed\n  - The in "
         "port 'in' of node ElementID(Probe:a) is already connected with out port "
         "ElementID(Probe:source:out)."},
        {"cycle", b, "loop",
         "Connecting ElementID(Probe:b)out with ElementID(Probe:a)loop failed\n  - Graph "
         "consistency check failed\n  - There are cycles in the graph"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the flags first, so the check below shows that a refused connection dirties
        // nothing downstream.
        for (const auto& port : {&source->out(), &a->out(), &b->out(), &second->out()}) {
            port->dirty = false;
        }
        const int32_t edges = graph.edgeCount();
        EXPECT_EQ(connectFailure(c.from, "out", a, c.in), c.message);
        EXPECT_EQ(graph.edgeCount(), edges);
        // a keeps its one link from source, and its loop port stays free even after the cycle
        // attempt.
        EXPECT_EQ(a->in(0).connectedPort, &source->out());
        EXPECT_EQ(a->in(1).connectedPort, nullptr);
        EXPECT_FALSE(a->out().dirty || b->out().dirty);
        // second was the from node of the second case, yet it was never added: no vertex, no node
        // entry.
        EXPECT_EQ(graph.findVertex(second->out()), -1);
        EXPECT_EQ(graph.findNode(second->getId()), nullptr);
    }
    // Nothing of the refusals stays behind: the next connection and frame work.
    ProbeNode* c = probe("c");
    graph.connect(b, "out", c, "in");
    EXPECT_THAT(names(graph.getProcessOrder(c, "out")), ElementsAre("source", "a", "b", "c"));
}

TEST_F(GraphTest, EqualNodeHashesAreRefused) {
    // djb2 over "ab" + "c" equals djb2 over "a" + "bc".
    ProbeNode* first = probe("c", kReadIn, {"out"}, "ab");
    ProbeNode* second = probe("bc", kReadIn, {"out"}, "a");
    // The two ids compare equal though type and instance differ, so the graph cannot tell the
    // nodes apart.
    ASSERT_EQ(first->getId(), second->getId());
    ProbeNode* source = probe("source", {});
    graph.connect(source, "out", first, "in");
    // Adding second as a new node is refused by id, and first stays the node found under that id.
    EXPECT_EQ(connectFailure(second, "out", probe("sink"), "in"),
              "Connecting ElementID(a:bc)out with ElementID(Probe:sink)in failed\n  - Node ID "
              "has to be unique (node ElementID(a:bc))");
    EXPECT_EQ(graph.findNode(first->getId()), first);
}

// Connecting source to careless succeeds; the unset policy is only reported once a later
// connection makes the consistency check reach careless's in port, and that refused connection
// leaves sink unlinked and unknown to the graph.
TEST_F(GraphTest, UnsetPolicyIsReportedWhenTheCheckReachesIt) {
    ProbeNode* source = probe("source", {});
    ProbeNode* careless = probe("careless", {{"in", DataAccessUnset}});
    ProbeNode* sink = probe("sink");
    graph.connect(source, "out", careless, "in");
    EXPECT_EQ(connectFailure(careless, "out", sink, "in"),
              "Connecting ElementID(Probe:careless)out with ElementID(Probe:sink)in failed\n  - "
              "Dear hacker, please specify a DataAccessPolicy for your node "
              "ElementID(Probe:careless:in)");
    EXPECT_EQ(sink->in().connectedPort, nullptr);
    EXPECT_EQ(graph.findNode(sink->getId()), nullptr);
}

TEST_F(GraphTest, InPlaceReadersOfSharedDataAreMarked) {
    // Each case connects one source to readers with the listed policies and checks sharedInput: a
    // lone in-place reader is not marked, two in-place readers of one output are both marked, and
    // an in-place node behind a pass-through is marked only when the source has another reader
    // beside the pass-through.
    const struct {
        const char* what;
        // Readers of the source: policies; a pass-through reader feeds an in-place one.
        std::vector<DataAccessPolicy> readers;
        bool firstShared;
        bool behindPassThroughShared;
    } cases[] = {
        {"single in-place reader", {DataAccessInPlace}, false, false},
        {"two in-place readers", {DataAccessInPlace, DataAccessInPlace}, true, false},
        {"in-place behind a pass-through", {DataAccessPropagate, DataAccessRead}, false, true},
        {"pass-through alone", {DataAccessPropagate}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case makes new probes with the same names, and equal ids are refused, so the graph
        // must start empty.
        graph.clear();
        ProbeNode* source = probe("source", {});
        std::vector<ProbeNode*> readers;
        for (size_t i = 0; i < c.readers.size(); ++i) {
            readers.push_back(probe("reader" + std::to_string(i), {{"in", c.readers[i]}}));
            graph.connect(source, "out", readers.back(), "in");
        }
        EXPECT_EQ(readers[0]->in().sharedInput, c.firstShared);
        // Only the cases whose first reader passes data through get a further in-place node behind
        // it.
        if (c.readers[0] == DataAccessPropagate) {
            ProbeNode* inPlace = probe("inPlace", {{"in", DataAccessInPlace}});
            graph.connect(readers[0], "out", inPlace, "in");
            EXPECT_EQ(inPlace->in().sharedInput, c.behindPassThroughShared);
        }
        if (c.readers.size() > 1) {
            // The second reader shares the first's expectation: both in-place readers are marked
            // together, and the plain reader of the third case is not.
            EXPECT_EQ(readers[1]->in().sharedInput, c.firstShared);
        }
    }
}

TEST_F(GraphTest, DeletingANodeRemovesEveryEdge) {
    ProbeNode* source = probe("source", {});
    ProbeNode* middle = probe("middle");
    ProbeNode* sink = probe("sink");
    graph.connect(source, "out", middle, "in");
    graph.connect(middle, "out", sink, "in");
    // Cleared so the check below shows deletion dirtying the sink.
    sink->out().dirty = false;

    EXPECT_FALSE(graph.deleteNode(middle).isError());
    EXPECT_EQ(graph.findNode(middle->getId()), nullptr);
    EXPECT_EQ(sink->in().connectedPort, nullptr);
    // source loses its only reader, so its out port no longer counts as connected.
    EXPECT_FALSE(source->out().connected);
    EXPECT_TRUE(sink->out().dirty);
    EXPECT_EQ(graph.findVertex(middle->out()), -1);
    EXPECT_EQ(graph.findVertex(middle->in()), -1);
    // Only the sink's own internal edge is left.
    EXPECT_EQ(graph.edgeCount(), 1);
    // The node is gone: freeing it leaves nothing pointing into it.
    owned.erase(owned.begin() + 1);
    EXPECT_THAT(names(graph.getProcessOrder(sink, "out")), ElementsAre("sink"));
    graph.connect(source, "out", sink, "in");
    EXPECT_THAT(names(graph.getProcessOrder(sink, "out")), ElementsAre("source", "sink"));

    // Deleting a node the graph never held reports an error value rather than throwing.
    const ErrorValue unknown = graph.deleteNode(probe("stranger"));
    EXPECT_EQ(unknown.getMsg(), "internal error: ElementID(Probe:stranger) not found in ID map");
}

TEST_F(GraphTest, DisconnectUnlinksAndDirtiesTheReader) {
    ProbeNode* source = probe("source", {});
    ProbeNode* sink = probe("sink");
    ProbeNode* other = probe("other");
    graph.connect(source, "out", sink, "in");
    graph.connect(source, "out", other, "in");
    // Cleared so the disconnect can be seen to set it.
    sink->out().dirty = false;

    graph.disconnect(source, "out", sink, "in");
    EXPECT_EQ(sink->in().connectedPort, nullptr);
    EXPECT_TRUE(sink->out().dirty);
    // source still feeds other, so its out port stays connected.
    EXPECT_TRUE(source->out().connected);
    EXPECT_THAT(names(graph.getProcessOrder(sink, "out")), ElementsAre("sink"));
    // Without the edge nothing happens.
    graph.disconnect(source, "out", sink, "in");

    // The message names both nodes by type only, not by instance.
    EXPECT_EQ(thrownMessage([&] { graph.disconnect(source, "out", probe("stranger"), "in"); }),
              "Disconnecting port 'out' of node 'Probe' from port 'in' of node 'Probe' failed\n  - "
              "node port ElementID(Probe:stranger:in) not found in the graph");
    EXPECT_EQ(thrownMessage([&] { graph.disconnect(nullptr, "out", sink, "in"); }),
              "Internal error: fromNode pointer is NULL");
}

// Four Gain probes read from one source; each case sends "gain" to a type and instance pattern,
// then lists which probes received it. The cases show a single * matching by the text before it:
// "gain*" misses "gai", while "ga*n" reaches "gai" and "gain2" as well.
TEST_F(GraphTest, SendMsgMatchesNamesWithOnePlaceholder) {
    Node* source = fixture("Source", "source");
    const std::vector<std::string> gains = {"gain", "gain2", "gainX", "gai"};
    std::vector<ProbeNode*> probes;
    for (const std::string& name : gains) {
        probes.push_back(probe(name, kReadIn, {"out"}, "Gain"));
        graph.connect(source, "out", probes.back(), "in");
    }
    const struct {
        const char* type;
        const char* instance;
        std::vector<std::string> reached;
    } cases[] = {
        {"Gain", "gain*", {"gain", "gain2", "gainX"}},       {"Gain", "gain", {"gain"}},
        {"Gain", "ga*n", {"gain", "gain2", "gainX", "gai"}}, {"G*", "gai", {"gai"}},
        {"*", "*", {"gain", "gain2", "gainX", "gai"}},       {"Gain", "nobody", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.instance);
        for (ProbeNode* node : probes) {
            node->received.clear();
        }
        // Starts true to show sendMsg writes false when no answer reports changed edges.
        bool changed = true;
        graph.sendMsg(ElementIdHashedString(c.type, c.instance), NamedValue("gain", 2.0), &changed);
        EXPECT_FALSE(changed);
        std::vector<std::string> reached;
        for (ProbeNode* node : probes) {
            if (!node->received.empty()) {
                reached.push_back(node->getId().getInstanceName());
            }
        }
        EXPECT_EQ(reached, c.reached);
    }
    bool changed = false;
    // A name with two placeholders is refused with a thrown internal error.
    EXPECT_EQ(thrownMessage([&] {
                  graph.sendMsg(ElementIdHashedString("Gain", "g*a*"), NamedValue("gain", 1.0),
                                &changed);
              }),
              "internal error: Multiple placeholders are not supported (g*a*)");
}

TEST_F(GraphTest, SendMsgActsOnTheAnswers) {
    ProbeNode* source = probe("source", {});
    ProbeNode* a = probe("a");
    ProbeNode* b = probe("b");
    graph.connect(source, "out", a, "in");
    graph.connect(a, "out", b, "in");
    // a starts dirty and b clean, so b's flag after the message shows the outputsDirty answer
    // spreading downstream.
    a->out().dirty = true;
    b->out().dirty = false;

    Node::MsgResult dirtied;
    dirtied.outputsDirty = true;
    a->answers["level"] = dirtied;
    // An answer marked Failed makes sendMsg throw, wrapping the node's text under its id, even
    // when the target was reached through a pattern.
    Node::MsgResult refused(Node::Failed, "a refuses");
    a->answers["bad"] = refused;

    bool changed = true;
    graph.sendMsg(ElementIdHashedString("Probe", "a"), NamedValue("level", 3), &changed);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(b->out().dirty);

    EXPECT_EQ(thrownMessage([&] {
                  graph.sendMsg(ElementIdHashedString("Probe", "*"), NamedValue("bad", 1),
                                &changed);
              }),
              "Sending message bad to ElementID(Probe:a) failed\n  - a refuses");
}

// reader turns in-place after both nodes are connected; the policyChanged answer makes the graph
// check sharing again, so reader is now marked too, while graphChanged still ends false since no
// edge moved.
TEST_F(GraphTest, PolicyChangeIsCheckedAgain) {
    ProbeNode* source = probe("source", {});
    ProbeNode* reader = probe("reader");
    ProbeNode* changer = probe("changer", {{"in", DataAccessInPlace}});
    graph.connect(source, "out", reader, "in");
    graph.connect(source, "out", changer, "in");
    EXPECT_TRUE(changer->in().sharedInput);
    EXPECT_FALSE(reader->in().sharedInput);

    reader->in().dataAccessPolicy = DataAccessInPlace;
    Node::MsgResult changed;
    changed.policyChanged = true;
    reader->answers["inplace"] = changed;
    bool graphChanged = true;
    graph.sendMsg(ElementIdHashedString("Probe", "reader"), NamedValue("inplace", true),
                  &graphChanged);
    EXPECT_FALSE(graphChanged);
    EXPECT_TRUE(reader->in().sharedInput);
}

TEST_F(GraphTest, SetGraphDirtyMarksDownstream) {
    ProbeNode* lonely = probe("lonely");
    lonely->out().dirty = false;
    // A node with no edges still gets its own out port marked.
    graph.setGraphDirty(lonely);
    EXPECT_TRUE(lonely->out().dirty);

    ProbeNode* source = probe("source", {});
    ProbeNode* a = probe("a");
    ProbeNode* b = probe("b");
    graph.connect(source, "out", a, "in");
    graph.connect(a, "out", b, "in");
    for (auto* node : {source, a, b}) {
        node->out().dirty = false;
    }
    graph.setGraphDirty(source);
    EXPECT_TRUE(source->out().dirty && a->out().dirty && b->out().dirty);
}

TEST_F(GraphTest, DirtyMarkingEndsOnChainsOfDiamonds) {
    // Every diamond doubles the paths; marking visits each port once.
    ProbeNode* top = probe("top", {});
    Node* last = top;
    // Forty diamonds give 2^40 paths from top to bottom, so a marking walk that followed every
    // path would not finish.
    for (int i = 0; i < 40; ++i) {
        ProbeNode* left = probe("l" + std::to_string(i));
        ProbeNode* right = probe("r" + std::to_string(i));
        ProbeNode* join =
            probe("j" + std::to_string(i), {{"in0", DataAccessRead}, {"in1", DataAccessRead}});
        graph.connect(last, "out", left, "in");
        graph.connect(last, "out", right, "in");
        graph.connect(left, "out", join, "in0");
        graph.connect(right, "out", join, "in1");
        last = join;
    }
    auto* bottom = static_cast<ProbeNode*>(last);
    bottom->out().dirty = false;
    graph.setGraphDirty(top);
    EXPECT_TRUE(bottom->out().dirty);
}

}  // namespace

namespace {

// A dyadic fixture node runs in a walk: both of its in ports carry a policy.
TEST_F(GraphTest, DiamondOfFixtureNodesSumsItsBranches) {
    Node* root = fixture("Source", "root");
    Node* left = fixture("Gain", "left");
    Node* right = fixture("Gain", "right");
    Node* sum = fixture("Sum", "sum");
    graph.connect(root, "out", left, "in");
    graph.connect(root, "out", right, "in");
    graph.connect(left, "out", sum, "in0");
    graph.connect(right, "out", sum, "in1");
    // Left keeps its default gain, so the sum checked below is 100 from left plus 100 × 2 from
    // right, 300 in every sample.
    graph.sendMsg(ElementIdHashedString("Source", "root"), NamedValue("value", 100), nullptr);
    graph.sendMsg(ElementIdHashedString("Gain", "right"), NamedValue("gain", 2.0), nullptr);

    const NodeProcessInfo info{1, 0};
    graph.process(sum, "out", &info);
    // The output is read as a CPU image port; a null cast means the sum produced some other port
    // type.
    const auto* out = dynamic_cast<NodePortOutImg*>(sum->getOutPort("out"));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->image.rows(), 4);
    EXPECT_TRUE(kestrune_test::allSamplesAre(out->image, 300));
}

}  // namespace
