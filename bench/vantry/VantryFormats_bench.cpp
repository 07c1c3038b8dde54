// Loading the formats file (parsing every line and keeping the first of each set of equal
// formats), alone and through the node's constructor, against a plain read of the same file's
// lines, in the same run: for files of several shapes, each with 100k, 300k and 900k lines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/TempDirectory.h"
#include "standin/StandinHost.h"
#include "support/CollectingReporter.h"
#include "vantry/VantryFormats.h"
#include "vantry/VantryNode.h"

namespace {

constexpr int kLineCounts[] = {100000, 300000, 900000};

// A random format of its own for every seed.
void write_random_format(FILE* file, int line, unsigned seed) {
    seed *= 2654435761u;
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
    std::fprintf(file, "\"Format %d\",%d,%d,%f,%d,%d,%d,%d,%f,%f\n", line, width, height, aspect,
                 x0, y0, width - 1, height - 1, scale, scale);
}

struct Shape {
    const char* name;
    void (*write_line)(FILE* file, int line);
};

const Shape kShapes[] = {
    // Every line a format of its own.
    {"distinct_formats",
     [](FILE* file, int line) { write_random_format(file, line, unsigned(line)); }},
    // Distinct formats, every eighth line a format of one of the six lines before it under
    // another name, and a comment line now and then.
    {"with_duplicates",
     [](FILE* file, int line) {
         if (line % 1000 == 0) {
             std::fprintf(file, "# formats %d\n", line);
             return;
         }
         const int source = line % 8 == 7 ? line - 1 - (line / 8) % 6 : line;
         write_random_format(file, line, unsigned(source));
     }},
    // One format whose aspect grows by 1e-10 a line: one line in ten is kept.
    {"aspects_1e-10_apart",
     [](FILE* file, int line) {
         std::fprintf(file, "\"Aspect %d\",1920,1080,%.10f,0,0,1919,1079,1.000000,1.000000\n", line,
                      1.0 + line * 1e-10);
     }},
    // One format under a scale of its own on every line.
    {"distinct_scales",
     [](FILE* file, int line) {
         const double scale = 10.0 + line * 0.001;
         std::fprintf(file, "\"Scale %d\",1920,1080,1.000000,0,0,1919,1079,%f,%f\n", line, scale,
                      scale);
     }},
};

// The host's settings directory of one file: <home>/Settings/VantryFormats.cfg.
struct FormatsFile {
    std::string shape;
    int lines;
    std::string home;
    std::string path;
};

FormatsFile write_formats_file(const std::string& root, const Shape& shape, int lines) {
    FormatsFile made{shape.name, lines, root + "/" + shape.name + "-" + std::to_string(lines), ""};
    std::filesystem::create_directories(made.home + "/Settings");
    made.path = made.home + "/Settings/VantryFormats.cfg";
    FILE* file = std::fopen(made.path.c_str(), "w");
    if (!file) {
        std::perror(made.path.c_str());
        std::exit(1);
    }
    for (int line = 0; line < lines; ++line) {
        shape.write_line(file, line);
    }
    std::fclose(file);
    return made;
}

void plain_read(benchmark::State& state, const FormatsFile* formats) {
    for (auto _ : state) {
        std::ifstream file(formats->path);
        std::string line;
        size_t lines = 0;
        while (std::getline(file, line)) {
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
}

void load(benchmark::State& state, const FormatsFile* formats) {
    int kept = 0;
    for (auto _ : state) {
        VantryFormats list;
        list.read_file(formats->path.c_str());
        kept = list.count();
        benchmark::DoNotOptimize(kept);
    }
    state.counters["formats_kept"] = kept;
}

// The first node of the process loads the file and builds the format menu; the last one frees
// the list.
void construct_node(benchmark::State& state, const FormatsFile* formats) {
    standin::set_host_directory(formats->home);
    int kept = 0;
    for (auto _ : state) {
        const auto node = std::make_unique<FXVantryNode>();
        kept = VantryFormats::instance ? VantryFormats::instance->count() : 0;
        benchmark::DoNotOptimize(kept);
    }
    state.counters["formats_kept"] = kept;
    standin::set_host_directory("");
}

// Other work on the machine only ever adds time: the fastest repetition is the truest.
double smallest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

// With repetitions, the fastest one of each benchmark (the "min" statistic) as well.
class FastestReporter : public kestrune_bench::CollectingReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        CollectingReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!kestrune_bench::runFailed(run, 0) && run.run_type == Run::RT_Aggregate &&
                run.aggregate_name == "min") {
                fastest[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> fastest;
};

const char* const kMeasures[] = {"plain_read", "load", "node"};

std::string benchmark_name(const FormatsFile& formats, const char* measure) {
    return formats.shape + "/" + std::to_string(formats.lines) + "/" + measure;
}

}  // namespace

int main(int argc, char** argv) {
    const TempDirectory root;
    if (root.path().empty()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    std::vector<FormatsFile> files;
    for (const Shape& shape : kShapes) {
        for (const int lines : kLineCounts) {
            files.push_back(write_formats_file(root.path(), shape, lines));
        }
    }
    for (const FormatsFile& formats : files) {
        void (*const runs[])(benchmark::State&, const FormatsFile*) = {plain_read, load,
                                                                       construct_node};
        for (size_t i = 0; i < std::size(runs); ++i) {
            benchmark::RegisterBenchmark(benchmark_name(formats, kMeasures[i]).c_str(), runs[i],
                                         &formats)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->ComputeStatistics("min", smallest);
        }
    }
    benchmark::Initialize(&argc, argv);
    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // With repetitions, the fastest ones.
    const auto time_of = [&reporter](const std::string& name) {
        const std::string key = name + "/real_time";
        const auto fastest = reporter.fastest.find(key);
        if (fastest != reporter.fastest.end()) {
            return fastest->second;
        }
        const auto found = reporter.times.find(key);
        return found != reporter.times.end() ? found->second : 0.0;
    };
    std::printf("\n%-22s %7s %10s %10s %10s %12s %12s %12s\n", "shape", "lines", "read ms",
                "load ms", "node ms", "load / read", "node / read", "node growth");
    for (size_t i = 0; i < files.size(); ++i) {
        const FormatsFile& formats = files[i];
        const double read = time_of(benchmark_name(formats, "plain_read"));
        const double loaded = time_of(benchmark_name(formats, "load"));
        const double node = time_of(benchmark_name(formats, "node"));
        if (read <= 0 || loaded <= 0 || node <= 0) {
            continue;
        }
        // Against the next smaller file of the same shape.
        const bool has_smaller = i > 0 && files[i - 1].shape == formats.shape;
        const double smaller = has_smaller ? time_of(benchmark_name(files[i - 1], "node")) : 0.0;
        char growth[32] = "";
        if (smaller > 0) {
            std::snprintf(growth, sizeof growth, "x%.2f", node / smaller);
        }
        std::printf("%-22s %7d %10.1f %10.1f %10.1f %12.2f %12.2f %12s\n", formats.shape.c_str(),
                    formats.lines, read, loaded, node, loaded / read, node / read, growth);
    }
    return 0;
}
