// The port graph's own cost per frame: a source and a chain of 8 "Gain"
// nodes over a 2880x1620 3-plane 16-bit image (and over a 4x4 one, where the
// nodes cost next to nothing), frame after frame with the gain of the fourth
// node changed, with and without early freeing. Each node's run is timed and its allocations are
// left out, so "graph_ms" is the message delivery, ordering, dirty walk and freeing alone, and
// "graph_allocs" counts the heap allocations the graph makes per frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/BasicLogger.h"
#include "core/MemAllocator.h"
#include "core/tests/support/CountingOperatorNew.h"
#include "framework/Node.h"
#include "framework/tests/support/FixturePlugin.h"
#include "graph/Graph.h"

namespace {

std::atomic<long>& allocations = counting_new::allocations;

using Clock = std::chrono::steady_clock;

// Wraps a node so that its runs and its message handling are timed, and the
// allocations of its runs not counted: what remains of a frame is the graph's
// own work.
class MeasuredNode : public Node {
public:
    explicit MeasuredNode(Node* inner) : Node(inner->getId()), inner_(inner) {
        inner_->reparentPorts(this);
    }

    std::vector<NodeConnection> getInternalEdges() override { return inner_->getInternalEdges(); }
    void process(NodePortOut* port, const NodeProcessInfo* info) override {
        counting_new::paused = true;
        const Clock::time_point start = Clock::now();
        inner_->process(port, info);
        nodeSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        counting_new::paused = false;
    }
    NodePortOut* getOutPort(const std::string& name) override { return inner_->getOutPort(name); }
    NodePortIn* getInPort(const std::string& name) override { return inner_->getInPort(name); }
    void setDirty() override { inner_->setDirty(); }
    // Taking the message apart is the node's work too.
    MsgResult receiveMsg(const NamedValue& message) override {
        const Clock::time_point start = Clock::now();
        MsgResult answer = inner_->receiveMsg(message);
        nodeSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        return answer;
    }
    void reparentPorts(Node*) override {}

    static double nodeSeconds;

private:
    std::unique_ptr<Node> inner_;
};

double MeasuredNode::nodeSeconds = 0.0;

void GainChain(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const int columns = static_cast<int>(state.range(1));
    const bool pooled = state.range(3) != 0;
    BasicLogger::instance()->setAllLevels(false);

    kestrune_test::FixturePlugin plugin;
    Oxel::Memory::ManagedMemAllocator pool;
    std::vector<std::unique_ptr<MeasuredNode>> nodes;
    auto make = [&](const char* type, const std::string& name) {
        nodes.push_back(std::make_unique<MeasuredNode>(
            plugin.createCpuNode(type, ElementIdHashedString(type, name), Brovik::ImgAlignment(),
                                 pooled ? &pool : nullptr)));
        return nodes.back().get();
    };
    Node* source = make("Source", "source");
    (void)source->receiveMsg(NamedValue("rows", rows));
    (void)source->receiveMsg(NamedValue("columns", columns));
    (void)source->receiveMsg(NamedValue("value", 1000));

    Graph graph;
    graph.memoryMode = static_cast<int32_t>(state.range(2));
    Node* last = source;
    for (int i = 1; i <= 8; ++i) {
        Node* gain = make("Gain", "gain" + std::to_string(i));
        graph.connect(last, "out", gain, "in");
        last = gain;
    }
    const ElementIdHashedString changed("Gain", "gain4");
    const NamedValue gains[] = {NamedValue("gain", 1.0), NamedValue("gain", 1.001)};
    NodeProcessInfo info;
    bool graphChanged = false;
    // Warm up: the first frames size the graph's working lists.
    for (int frame = 0; frame < 2; ++frame) {
        graph.sendMsg(changed, gains[frame % 2], &graphChanged);
        graph.process(last, "out", &info);
    }

    long frames = 0;
    long graphAllocations = 0;
    double graphSeconds = 0.0;
    for (auto _ : state) {
        MeasuredNode::nodeSeconds = 0.0;
        const long before = allocations.load();
        const Clock::time_point start = Clock::now();
        graph.sendMsg(changed, gains[frames % 2], &graphChanged);
        graph.process(last, "out", &info);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        graphAllocations += allocations.load() - before;
        graphSeconds += seconds - MeasuredNode::nodeSeconds;
        ++frames;
        benchmark::DoNotOptimize(graph.processedCount);
    }
    // Early freeing leaves every image of the chain to be computed again; without it
    // only the changed node and the four after it run.
    if (graph.processedCount != (graph.memoryMode == 1 ? 9 : 5)) {
        state.SkipWithError("unexpected number of node runs");
    }
    state.counters["graph_ms"] = benchmark::Counter(graphSeconds * 1000.0 / frames);
    state.counters["graph_allocs"] =
        benchmark::Counter(static_cast<double>(graphAllocations) / frames);
    BasicLogger::instance()->setAllLevels(true);
}

}  // namespace

// rows, columns, memory mode, images from the memory manager's pool (else the heap)
BENCHMARK(GainChain)
    ->Args({1620, 2880, 1, 1})
    ->Args({1620, 2880, 1, 0})
    ->Args({1620, 2880, 0, 0})
    ->Args({4, 4, 1, 1})
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
