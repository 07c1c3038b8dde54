// Loading the formats file (parsing every line and keeping the first of each set of equal
// formats) against a plain read of the same file's lines, in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/CollectingReporter.h"
#include "vantry/VantryFormats.h"

namespace {

constexpr int kLines = 300000;

// A file as the node writes it: distinct formats, every eighth line a format of an earlier line
// under another name, and a comment line now and then.
std::string write_formats_file() {
    char pattern[] = "/tmp/vantry-formats-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) {
        std::perror("mkstemp");
        std::exit(1);
    }
    FILE* file = fdopen(fd, "w");
    unsigned state = 12345;
    const auto next = [&state](unsigned range) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    };
    for (int line = 0; line < kLines; ++line) {
        if (line % 1000 == 0) {
            std::fprintf(file, "# formats %d\n", line);
            continue;
        }
        const int source = line % 8 == 7 ? line - 1 - int(next(6)) : line;
        unsigned seed = unsigned(source) * 2654435761u;
        const auto value = [&seed](unsigned range) {
            seed = seed * 1664525u + 1013904223u;
            return int((seed >> 8) % range);
        };
        const int width = 16 + value(4081);
        const int height = 16 + value(4081);
        const double aspect = 0.5 + value(400000) / 100000.0;
        const int x0 = value(unsigned(width));
        const int y0 = value(unsigned(height));
        const double scale = value(4) == 0 ? 1.0 : 10.0 + value(9000000) / 10000.0;
        std::fprintf(file, "\"Format %d\",%d,%d,%f,%d,%d,%d,%d,%f,%f\n", line, width, height,
                     aspect, x0, y0, width - 1, height - 1, scale, scale);
    }
    std::fclose(file);
    return pattern;
}

void plain_read(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "r");
        char line[256];
        size_t lines = 0;
        while (std::fgets(line, sizeof line, file)) {
            ++lines;
        }
        std::fclose(file);
        benchmark::DoNotOptimize(lines);
    }
}

// Every line parsed as the load does, every valid format kept: the load without its duplicate
// detection.
void parse_lines(benchmark::State& state, const std::string& path) {
    std::vector<VantryFormats::format_str> formats;
    formats.reserve(kLines);
    for (auto _ : state) {
        formats.clear();
        FILE* file = std::fopen(path.c_str(), "r");
        char line[256];
        VantryFormats::format_str record;
        while (std::fgets(line, sizeof line, file)) {
            if (VantryFormats::parse_line(line, record)) {
                formats.push_back(record);
            }
        }
        std::fclose(file);
        benchmark::DoNotOptimize(formats.data());
    }
}

void load(benchmark::State& state, const std::string& path) {
    int kept = 0;
    for (auto _ : state) {
        VantryFormats formats;
        formats.read_file(path.c_str());
        kept = formats.count();
        benchmark::DoNotOptimize(kept);
    }
    state.counters["formats_kept"] = kept;
}

// Other work on the machine only ever adds time: the fastest repetition is the truest.
double smallest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = write_formats_file();
    benchmark::RegisterBenchmark("baseline/plain_read", plain_read, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->ComputeStatistics("min", smallest);
    benchmark::RegisterBenchmark("baseline/parse_lines", parse_lines, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->ComputeStatistics("min", smallest);
    benchmark::RegisterBenchmark("formats_file/load", load, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->ComputeStatistics("min", smallest);
    benchmark::Initialize(&argc, argv);
    kestrune_bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    unlink(path.c_str());
    // With repetitions, the medians.
    const auto time_of = [&reporter](const std::string& name) {
        const auto found = reporter.times.find(name + "/real_time");
        return found != reporter.times.end() ? found->second : 0.0;
    };
    const double plain = time_of("baseline/plain_read");
    const double parsed = time_of("baseline/parse_lines");
    const double loaded = time_of("formats_file/load");
    if (plain > 0 && parsed > 0 && loaded > 0) {
        std::printf(
            "%d lines: load %.1f ms, plain read %.1f ms (load / plain read %.2f), "
            "parsed without duplicate detection %.1f ms (load / that %.2f)\n",
            kLines, loaded, plain, loaded / plain, parsed, loaded / parsed);
    }
    return 0;
}
