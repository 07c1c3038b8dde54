/*
 * Tests how the tone-map LUT node builds its table. Files of 4096 entries are stretched to 65536,
 * files of 65536 entries are kept as they are, and other sizes are refused. The camera default
 * comes from the tone-map curve generator at the chosen Asa. A table is rebuilt and published only
 * when a value changes. In file mode, channel 0 of the table is applied to every plane.
 */
#include "nodes/look/TorvaLookToneMapLutCpuNode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/tests/ThrownMessage.h"
#include "nodes/curves/CurveMath.h"
#include "nodes/look/tests/support/LookTestSupport.h"

namespace {

using kestrune_test::Image;
using kestrune_test::patternImage;
using look_test::LookHarness;
using Lut = ZMlut<unsigned short>;

TorvaLookToneMapLutCpuNode& toneMap(LookHarness& h) {
    return dynamic_cast<TorvaLookToneMapLutCpuNode&>(*h.node);
}

// Channel 0 rises by `step` per entry. Every other channel holds a constant 7, which shows whether
// a channel other than 0 is used.
Lut ramp(uint32_t channels, uint32_t depth, unsigned short step = 1) {
    Lut lut(channels, depth);
    static_cast<void>(lut.allocate(true));
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t i = 0; i < depth; ++i) {
            lut.channel(c)[i] = static_cast<unsigned short>(c == 0 ? i * step : 7);
        }
    }
    return lut;
}

TEST(TorvaLookToneMapLutNodeBase, TablesFromFiles) {
    Lut table;
    // A 4096-entry ramp becomes 65536 entries that run from 0 up to 65535.
    TorvaLookToneMapLutNodeBase::tableFromFile(ramp(1, 4096), table);
    ASSERT_EQ(table.depth(), 65536u);
    EXPECT_EQ(table.channel(0)[0], 0);
    EXPECT_EQ(table.channel(0)[65535], 65535);
    // A full-size table stays as it is, even with small values.
    TorvaLookToneMapLutNodeBase::tableFromFile(ramp(3, 65536, 0), table);
    EXPECT_EQ(table.channel(0)[65535], 0);
    EXPECT_EQ(table.channel(1)[65535], 7);
    // Sizes other than 4096 and 65536 throw, with the size in the message.
    for (uint32_t depth : {0u, 1u, 65537u}) {
        SCOPED_TRACE(depth);
        Lut file(1, depth);
        static_cast<void>(file.allocate(true));
        EXPECT_EQ(kestrune_test::thrownMessage(
                      [&] { TorvaLookToneMapLutNodeBase::tableFromFile(file, table); }),
                  "luts with " + std::to_string(depth) + " values are not supported");
    }
}

TEST(TorvaLookToneMapLutCpuNode, CameraDefaultIsTheToneMapCurve) {
    LookHarness h("TorvaLookToneMapLut");
    static_cast<void>(h.send("Asa", 1600));
    const Image input = patternImage(4, 6, 9);
    const Image output = h.run(input);
    ToneMapCurveV3Generator generator;
    // The expected curve is built directly with the same Asa, so each output sample must equal the
    // curve at the input code, on all four planes.
    generator.setParameters(1.0, 2.0, 1600, logKv3ParametersTorva, 65535, nullptr);
    generator.generate();
    const unsigned short* curve = generator.getLut().channel(0);
    for (int32_t c = 0; c < 4; ++c) {
        for (int32_t r = 0; r < 6; ++r) {
            for (int32_t x = 0; x < 9; ++x) {
                ASSERT_EQ(output.color(c).row(r)[x], curve[input.color(c).row(r)[x]]);
            }
        }
    }
    // One publication per rebuild; equal values rebuild nothing.
    ASSERT_EQ(h.recorded("lutForDisplay").size(), 1u);
    EXPECT_EQ(boost::any_cast<const Lut&>(h.recorded("lutForDisplay")[0]).channel(0)[40000],
              curve[40000]);
    // Sending the same Asa again leaves the table as it is: one build and one publication.
    static_cast<void>(h.send("Asa", 1600));
    static_cast<void>(h.run(input));
    EXPECT_EQ(toneMap(h).tableBuilds, 1);
    EXPECT_EQ(h.recorded("lutForDisplay").size(), 1u);
}

TEST(TorvaLookToneMapLutCpuNode, FileModeAppliesChannelZeroToEveryPlane) {
    // The local's address makes the file name unlikely to clash with another run.
    const std::string name = testing::TempDir() + "look_ramp_" +
                             std::to_string(reinterpret_cast<uintptr_t>(&name)) + ".lut";
    Lut descending(3, 4096);
    ASSERT_FALSE(descending.allocate(true).isError());
    for (uint32_t i = 0; i < 4096; ++i) {
        descending.channel(0)[i] = static_cast<unsigned short>(4095 - i);
        descending.channel(1)[i] = 5;
        descending.channel(2)[i] = 5;
    }
    ASSERT_EQ(descending.writeFile(name, 0), 0);
    LookHarness h("TorvaLookToneMapLut");
    static_cast<void>(h.send("mode", std::string("File")));
    const Image input = patternImage(3, 4, 4);
    // With no file name set, file mode fails at the frame, not when the message is sent.
    EXPECT_EQ(kestrune_test::thrownMessage([&] { static_cast<void>(h.run(input)); }),
              "Processing failed in node ElementID(TorvaLookToneMapLut:n)\n  - not lut file "
              "specified");
    static_cast<void>(h.send("LutFile", name));
    const Image output = h.run(input);
    // Channels 1 and 2 of the file hold 5, so matching channel 0 on all three planes shows that
    // only channel 0 is used.
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(output.color(c).row(0)[0],
                  toneMap(h).getLut().channel(0)[input.color(c).row(0)[0]]);
    }
    // The descending 4096 table expands to 65535 at the bottom and 0 at the top.
    EXPECT_EQ(toneMap(h).getLut().channel(0)[0], 65535);
    EXPECT_EQ(toneMap(h).getLut().channel(0)[65535], 0);
    std::remove(name.c_str());

    // "file" in lower case is accepted when sent but fails at the frame as an invalid preset file.
    static_cast<void>(h.send("mode", std::string("file")));
    EXPECT_EQ(
        kestrune_test::thrownMessage([&] { static_cast<void>(h.run(input)); }),
        "Processing failed in node ElementID(TorvaLookToneMapLut:n)\n  - invalid preset file");
    EXPECT_EQ(h.send("unknown", 1).returnType, Node::UnknownMessage);
}

}  // namespace
