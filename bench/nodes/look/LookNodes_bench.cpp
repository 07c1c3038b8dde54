// The CPU look nodes on a 2880x1620 3-plane 16-bit image, at 1 and 8 threads,
// against a plain three-table lookup loop in the same run; and the tables the
// decision list rebuilds after a parameter change.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/MemAllocator.h"
#include "framework/NodeImgProcRoot.h"
#include "nodes/look/ColorDecisionListCpuNodes.h"
#include "nodes/look/ColorDecisionListNodeBase.h"
#include "nodes/look/LookPlugin.h"
#include "support/BenchNodes.h"

namespace {

using Image = NodePortOutImg::Image;

// The frame is 1620 rows by 2880 columns, 4,665,600 pixels.
constexpr int32_t kRows = 1620;
constexpr int32_t kCols = 2880;

using kestrune_bench::Source;

// Same shape of generator as a linear congruential sequence, started at 7: the first state is
// 1025555898, whose top 16 bits give the sample 15648.
Image benchImage() {
    Image image(3, kRows, kCols, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    uint32_t state = 7;
    for (int32_t c = 0; c < 3; ++c) {
        for (int32_t r = 0; r < kRows; ++r) {
            unsigned short* row = image.color(c).row(r);
            for (int32_t x = 0; x < kCols; ++x) {
                state = state * 1664525u + 1013904223u;
                row[x] = static_cast<unsigned short>(state >> 16);
            }
        }
    }
    return image;
}

// Creates the node, sets the pthread-pool model and the argument's thread count, then sends the
// extra messages in order, ignoring every answer.
void runNode(benchmark::State& state, const std::string& type,
             const std::vector<NamedValue>& messages) {
    LookPlugin plugin;
    std::unique_ptr<Node> node(plugin.createCpuNode(type, ElementIdHashedString(type, "bench"),
                                                    Brovik::ImgAlignment(), nullptr));
    // A dynamic_cast to a reference throws std::bad_cast when the node is not a
    // NodeImgProcMonadic.
    auto& monadic = dynamic_cast<NodeImgProcMonadic&>(*node);
    static_cast<void>(
        node->receiveMsg(NamedValue("setThreadingModel", std::string("pthread-pool"))));
    static_cast<void>(
        node->receiveMsg(NamedValue("setNumCpuThreads", static_cast<int>(state.range(0)))));
    for (const NamedValue& message : messages) {
        static_cast<void>(node->receiveMsg(message));
    }
    Source source;
    const Image image = benchImage();
    // The source holds the frame the node reads on every iteration; the image is built before
    // timing starts.
    source.outPort.setImage(image);
    monadic.inPort.connect(&source.outPort);
    for (auto _ : state) {
        node->process(nullptr, nullptr);
        // DoNotOptimize on the first plane's data keeps the output from counting as unused.
        benchmark::DoNotOptimize(monadic.outPort.image.color(0).data());
    }
    // The source is declared after the node and is destroyed first, so the link to it is cleared
    // before that happens.
    monadic.inPort.connectedPort = nullptr;
    // Items are pixels, not samples, the same measure as the plain loop.
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

// One grade shared by both decision list cases: a red slope, a green offset and a blue power.
const std::vector<NamedValue> kGrade{NamedValue("redSlope", 1.1), NamedValue("greenOffset", 0.02),
                                     NamedValue("bluePower", 0.9)};

void BM_PlainThreeTableLookup(benchmark::State& state) {
    // The plain loop works in place on its own copy, and each table reverses the range, so every
    // second iteration restores the starting pixels and every value stays a valid index.
    Image image = benchImage();
    std::vector<unsigned short> tables[3];
    for (auto& table : tables) {
        table.resize(65536);
        for (size_t i = 0; i < table.size(); ++i) {
            table[i] = static_cast<unsigned short>(65535 - i);
        }
    }
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
#pragma omp parallel for num_threads(threads) schedule(static)
        // Rows are split among the threads, and each row's three planes go through their own
        // tables in one pass.
        for (int32_t y = 0; y < kRows; ++y) {
            unsigned short* r = image.color(0).row(y);
            unsigned short* g = image.color(1).row(y);
            unsigned short* b = image.color(2).row(y);
            for (int32_t x = 0; x < kCols; ++x) {
                r[x] = tables[0][r[x]];
                g[x] = tables[1][g[x]];
                b[x] = tables[2][b[x]];
            }
        }
        benchmark::DoNotOptimize(image.color(0).data());
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void BM_ColorDecisionListCpuNode(benchmark::State& state) {
    runNode(state, "ColorDecisionList", kGrade);
}

void BM_ColorDecisionListSaturation(benchmark::State& state) {
    std::vector<NamedValue> messages = kGrade;
    // The saturation switch and its value are sent after the grade.
    messages.emplace_back("applySaturation", true);
    messages.emplace_back("saturationParameter", 0.8);
    runNode(state, "ColorDecisionList", messages);
}

void BM_PrinterLightsCpuNode(benchmark::State& state) {
    runNode(state, "PrinterLights",
            {NamedValue("setPrinterPointsTriplet", std::string("0.01 -0.02 0.005"))});
}

void BM_TorvaLookToneMapLutCpuNode(benchmark::State& state) {
    runNode(state, "TorvaLookToneMapLut", {NamedValue("Asa", 800)});
}

// Three tables with a power that takes pow for every entry.
void BM_ColorDecisionListTables(benchmark::State& state) {
    ParameterList list;
    ColorDecisionListNodeBase base(list, ElementIdHashedString("ColorDecisionList", "bench"));
    double slope = 1.1;
    // The three powers are set once to 0.9 before timing, so every timed build computes pow for
    // every entry.
    for (const char* name : {"redPower", "greenPower", "bluePower"}) {
        static_cast<void>(base.parseMessage(NamedValue(name, 0.9)));
    }
    for (auto _ : state) {
        // The slope alternates between 1.1 and 1.2, so each generateLut follows a changed
        // parameter.
        slope = slope == 1.1 ? 1.2 : 1.1;
        static_cast<void>(base.parseMessage(NamedValue("redSlope", slope)));
        base.generateLut();
        benchmark::DoNotOptimize(base.lut.channel(0));
    }
}

// 100 unchanged frames with a CDL file named: the tables are built once.
void BM_ColorDecisionListUnchangedFrames(benchmark::State& state) {
    LookPlugin plugin;
    Source source;
    const Image image = benchImage();
    source.outPort.setImage(image);
    int rebuilds = 0;
    for (auto _ : state) {
        // Creating and configuring the node is left out of the timing; only the 100 frames are
        // measured.
        state.PauseTiming();
        std::unique_ptr<Node> node(plugin.createCpuNode(
            "ColorDecisionList", ElementIdHashedString("ColorDecisionList", "bench"),
            Brovik::ImgAlignment(), nullptr));
        auto& frame = dynamic_cast<ColorDecisionListCpuFrame&>(*node);
        static_cast<void>(
            node->receiveMsg(NamedValue("setThreadingModel", std::string("pthread-pool"))));
        static_cast<void>(node->receiveMsg(NamedValue("setNumCpuThreads", 8)));
        static_cast<void>(node->receiveMsg(NamedValue("cdlFile", std::string("grade.cdl"))));
        frame.inPort.connect(&source.outPort);
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) {
            // The same file name is resent before every frame, to show whether an unchanged name
            // rebuilds the tables.
            static_cast<void>(node->receiveMsg(NamedValue("cdlFile", std::string("grade.cdl"))));
            node->process(nullptr, nullptr);
        }
        // The first build is expected and subtracted; the counter reports the value from the last
        // iteration.
        rebuilds = frame.tableBuilds - 1;
        frame.inPort.connectedPort = nullptr;
    }
    state.counters["rebuildsAfterFirst"] = rebuilds;
}

BENCHMARK(BM_PlainThreeTableLookup)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorDecisionListCpuNode)
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorDecisionListSaturation)
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrinterLightsCpuNode)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TorvaLookToneMapLutCpuNode)
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorDecisionListTables)->Unit(benchmark::kMillisecond);
// Three iterations, each a fresh node running 100 frames.
BENCHMARK(BM_ColorDecisionListUnchangedFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
