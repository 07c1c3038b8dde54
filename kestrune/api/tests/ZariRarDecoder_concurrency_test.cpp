/*
 * Runs three decoders at once, one per thread, and checks that each decodes its own zone-plate
 * frame four times in a row. Each thread writes only its own slot of `failures`, and the main
 * thread reads the slots only after every join, so the vector needs no lock.
 */
#include "api/ZariRarDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "FrameWriter.h"
#include "api/tests/support/HandlerFixtures.h"

namespace {

// Decoders in different threads share only the process-wide services; each
// runs its unpacker on its own thread group.
TEST(DecoderConcurrency, DecodersInSeveralThreadsDecodeIndependently) {
    kestrune_test::ScopedFixtureResources fixtures;
    constexpr int kDecoders = 3;
    constexpr int kFrames = 4;
    std::vector<std::string> failures(kDecoders);
    std::vector<std::thread> threads;
    for (int d = 0; d < kDecoders; ++d) {
        threads.emplace_back([d, &failures] {
            KestruneFrames::FrameSpec spec;
            // Widths of 64, 80 and 96 give each thread a frame of a different size.
            spec.width = 64 + 16 * uint32_t(d);
            spec.height = 48;
            spec.scene = KestruneFrames::Scene::ZonePlate;
            const std::vector<uint8_t> frame = KestruneFrames::writeFrame(spec);
            const std::vector<uint16_t> mosaic = KestruneFrames::renderMosaic(spec);
            ZariRar::ZariRarImageDecoder decoder;
            decoder.setNumCpus(2);
            // The loop stops at a thread's first failure, so its slot keeps the earliest message.
            for (int f = 0; f < kFrames && failures[d].empty(); ++f) {
                ZariRar::RgbImageData rgb;
                const ZariRar::ErrorValue read = decoder.read(rgb, frame.data(), frame.size());
                // A read error keeps its own text; otherwise the width must match, and so must
                // channel 1 at row 47 (the last of 48 rows) and the last column, against the
                // mosaic's last value.
                if (read.isError()) {
                    failures[d] = read.getMsg();
                } else if (rgb.width() != int(spec.width) ||
                           rgb.channelData(1).pix(47, int(spec.width) - 1) != mosaic.back()) {
                    failures[d] = "wrong image";
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int d = 0; d < kDecoders; ++d) {
        EXPECT_EQ(failures[d], "") << "decoder " << d;
    }
}

}  // namespace
