// The toolkit stand-in alone: packed 1080p 10-bit frames from memory into a
// DNxHD OP-Atom file. Frames per second is the real-time rate; the encoder
// uses one slice thread per core it may run on (taskset limits them).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "amt-toolkit/ToolkitFile.h"
#include "amt-toolkit/tests/support/ExportRows.h"
#include "amt-toolkit/tests/support/TestSignals.h"

namespace {

std::string makeTemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces XXXXXX in place, which is why the pattern is a mutable string. A failure
    // returns an empty path.
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/amt-bench-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

void writeFramesToFile(benchmark::State& state, const char* rowName) {
    const amt_test::ExportRow& row = amt_test::exportRow(rowName);
    std::vector<std::vector<uint8_t>> frames;
    // The eight frames are built before timing starts. The ramp moves from frame to frame, so the
    // encoder does not see the same picture every time.
    for (int frame = 0; frame < 8; ++frame) {
        frames.push_back(amt_test::makeFrame(row, frame));
    }
    const std::string temporary = makeTemporaryDirectory();
    if (temporary.empty()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const auto texts = amt_test::describe(row);
    std::unique_ptr<amt::ToolkitFile> file;
    amt::ToolkitStatus status = amt::ToolkitFile::create(
        (temporary + "/Clip").c_str(), texts.first.c_str(), texts.second.c_str(), file);
    // Each step runs only if the one before it succeeded. A failed status reaches the loop, which
    // skips on its first iteration.
    if (status.ok()) {
        status = file->createTrack(amt::ToolkitFile::kVideoKind, 0);
    }
    size_t next = 0;
    for (auto _ : state) {
        if (!status.ok()) {
            state.SkipWithError(status.text().c_str());
            break;
        }
        const std::vector<uint8_t>& frame = frames[next++ % frames.size()];
        // Track 0 is the video track created above. Frames are reused in the cycle 0..7.
        status = file->writeSample(0, frame.data(), int64_t(frame.size()));
    }
    if (status.ok()) {
        // close runs only after every write has succeeded, and a failed close is also reported.
        status = file->close();
    }
    if (!status.ok()) {
        state.SkipWithError(status.text().c_str());
    }
    // kIsRate divides iterations by elapsed time, and with UseRealTime that gives wall-clock
    // frames per second.
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The file is released before its directory is removed.
    file.reset();
    std::filesystem::remove_all(temporary);
}

void BM_Dnxhd1080p10BitToFile(benchmark::State& state) {
    writeFramesToFile(state, "1080p/25 DNxHD 185x");
}
BENCHMARK(BM_Dnxhd1080p10BitToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
