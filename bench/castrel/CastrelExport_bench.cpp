// The whole export road at 1080p DNxHD: host frame -> Castrel.node (4:2:2 conversion into the
// channel, audio hand-over) -> Mordane -> the toolkit stand-in writing MXF. The baseline is the
// host's conversion of the same frame alone. Frames per second is the real-time rate.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/PluginDriver.h"
#include "driver/TempDirectory.h"
#include "host/Config.h"
#include "host/SequentialOutputNode.h"
#include "host/VideoConversion.h"
#include "standin/StandinHost.h"

namespace {

class Frame : public IBuffer {
public:
    // Gradients fill all three 16-bit channels. At 1920 x 1080 the largest values are 65246, 64740
    // and 59960, so none of them wrap.
    Frame(int width, int height) : image_(standin::make_image(width, height, 3, 0x800)) {
        for (int row = 0; row < height; ++row) {
            for (int x = 0; x < width; ++x) {
                uint16_t* p = standin::pixel(image_.get(), x, row);
                p[0] = uint16_t(x * 34);
                p[1] = uint16_t(row * 60);
                p[2] = uint16_t((x + row) * 20);
            }
        }
    }
    _image_str* get_image() override { return image_.get(); }

private:
    standin::Image image_;
};

void ConvertOnly(benchmark::State& state) {
    Frame frame(1920, 1080);
    // The output buffer is sized at four bytes a pixel.
    std::vector<uint8_t> packed(size_t(4) * 1920 * 1080);
    _image_str* image = frame.get_image();
    for (auto _ : state) {
        // This measures only the host conversion, with the arguments the export uses for 10-bit Cb
        // Y Cr Y in 709 video range.
        qv_convert_image_from_qv(1920, 1080, 0, QV_CONVERT_CBYCRY_10, QV_CONVERT_709_VIDEO,
                                 packed.data(), image->flags, image->depth, image->pixels);
        benchmark::DoNotOptimize(packed.data());
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void WholeExportRoad(benchmark::State& state) {
    // The argument is the node's codec row: 6 or 7, as registered below.
    const int row = int(state.range(0));
    TempDirectory home;
    standin::reset();
    standin::set_host_directory(home.path());
    // The process id in the channel name keeps concurrent runs on separate channels. The name
    // reaches the node through MORDANE_TEST_CHANNEL.
    const std::string channel = "CastrelBench" + std::to_string(getpid());
    setenv("MORDANE_TEST_CHANNEL", channel.c_str(), 1);
    qvrv_set_key("QV_AMT_BIN_PATH", AMT_TOOLKIT_DIR);
    NodePluginDriver driver;
    if (!driver.open(CASTREL_NODE_PATH)) {
        state.SkipWithError(driver.error().c_str());
        return;
    }
    auto* node = dynamic_cast<SequentialOutputNode*>(driver.create());
    // This selects the codec row and sets both audio channels to 1, to match the two-channel
    // 16-bit source at 48 kHz.
    standin::change(node, "codec", row, 3);
    standin::change(node, "audioChan1", 1, 3);
    standin::change(node, "audioChan2", 1, 3);
    standin::TestAudioSource audio(48000.0, 2, 16);
    node->audio_source = &audio;
    Frame frame(1920, 1080);
    // Because of &&, OpenTrack runs only if StartOutput succeeded.
    bool ok = node->StartOutput() && node->OpenTrack((home.path() + "/Bench").c_str(), 0, nullptr,
                                                     nullptr, nullptr, nullptr);
    int number = 0;
    for (auto _ : state) {
        // Frame numbers rise by one each iteration, but the same image is written every time.
        if (!ok || !node->WriteFrame(number++, &frame)) {
            state.SkipWithError("the export failed");
            break;
        }
    }
    // CloseTrack runs only for an opened track. StopOutput and the delete always run.
    if (ok) {
        node->CloseTrack();
    }
    node->StopOutput();
    delete node;
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The environment and the host directory are cleared before TempDirectory removes its
    // directory at the end of scope.
    unsetenv("MORDANE_TEST_CHANNEL");
    standin::set_host_directory("");
}

BENCHMARK(ConvertOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
// Rows 6 and 7: 1080p/25 at 10 and 8 bits.
BENCHMARK(WholeExportRoad)->Arg(6)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
