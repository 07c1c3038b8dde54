// kestrune_decode on one large frame at default settings and two threads, as
// a user starts it: "peak_rss", the tool's peak resident memory, beside
// "tiff", the size of the TIFF it wrote (the image's samples and a little),
// and "peak_per_tiff", the one over the other. Memory, not time, is the
// figure: each run is one decode.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DecodeTestSupport.h"
#include "FatTestFolder.h"
#include "FrameWriter.h"

namespace {

// Runs the tool with `arguments`, its output thrown away: its peak resident
// memory in bytes, or -1 when it did not end with status 0. The peak counts
// what this process held when it started the tool, which is little.
long long runTool(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{KESTRUNE_DECODE_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const pid_t pid = ToolTesting::startQuietly(command);
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !ToolTesting::exitedWith(status, 0)) {
        return -1;
    }
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

void decodeToolMemory(benchmark::State& state) {
    DecodeTestSupport::TemporaryFolder folder;
    KestruneFrames::FrameSpec spec;
    spec.width = static_cast<uint32_t>(state.range(0));
    spec.height = static_cast<uint32_t>(state.range(1));
    spec.scene = KestruneFrames::Scene::ZonePlate;
    const std::string frame = folder.path + "/big.oxel";
    const std::string out = folder.path + "/out";
    std::string error;
    if (folder.path.empty() || !KestruneFrames::writeFrameFile(spec, frame, error) ||
        !std::filesystem::create_directory(out)) {
        state.SkipWithError(("cannot make the frame: " + error).c_str());
        return;
    }
    long long peak = 0;
    for (auto _ : state) {
        peak = runTool({"--threads", "2", "-o", out, frame});
        if (peak < 0) {
            state.SkipWithError("kestrune_decode failed");
            return;
        }
    }
    struct stat tiff {};
    if (::stat((out + "/big.tif").c_str(), &tiff) != 0 || tiff.st_size <= 0) {
        state.SkipWithError("kestrune_decode wrote no TIFF");
        return;
    }
    using benchmark::Counter;
    state.counters["peak_rss"] = Counter(double(peak), Counter::kDefaults, Counter::kIs1024);
    state.counters["tiff"] = Counter(double(tiff.st_size), Counter::kDefaults, Counter::kIs1024);
    state.counters["peak_per_tiff"] = Counter(double(peak) / double(tiff.st_size));
}

}  // namespace

BENCHMARK(decodeToolMemory)
    ->Args({4096, 2160})
    ->Args({8192, 4320})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
