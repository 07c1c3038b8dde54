/*
 * Exercises the CPU curve nodes through CurveNodeHarness, which builds a node by type name, feeds
 * it an image, sends it named messages and runs frames. Table generations are counted to show that
 * only real value changes rebuild the table. Bad messages fail at once, while bad parameters fail
 * the next frame and leave the applied table as it was. QLut parameter strings are parsed
 * directly, and their dumps go only to the folder named by an environment switch. ToneMapCurveV3
 * display tables are watched through a node channel that ends in RecordingStorage.
 */
#include "nodes/curves/CurveCpuNodes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MemAllocator.h"
#include "core/tests/AnswerWithin.h"
#include "core/tests/ThrownMessage.h"
#include "framework/NodeChannel.h"
#include "framework/NodeComHub.h"
#include "framework/tests/support/CapturedLog.h"
#include "nodes/curves/tests/CurveNodeHarness.h"
#include "framework/tests/support/PortHostNode.h"
#include "nodes/curves/CameraLutsPlugin.h"

namespace {

using namespace curves_test;
using ::testing::HasSubstr;

// Runs each type on images with 0, 1 and 4 planes. Then it checks a frame after "disable": the
// output is the input buffer itself, and no table is generated for that frame.
TEST(CurveCpuNodesTest, PlaneCountsAndDisabledNodes) {
    for (const char* type : kTypes) {
        SCOPED_TRACE(type);
        for (int32_t colors : {0, 1, 4}) {
            CurveNodeHarness h(type);
            // A zero-plane image also gets zero rows and columns, so the empty case has no pixels
            // at all.
            const Image in = pattern(colors, colors == 0 ? 0 : 5, colors == 0 ? 0 : 7);
            h.setInput(in, true);
            const Image& out = h.run();
            EXPECT_EQ(out.colors(), colors);
            EXPECT_EQ(samples(out), h.lookedUp(in));
        }
        CurveNodeHarness h(type);
        const Image in = pattern(3, 4, 4);
        h.setInput(in, false);
        ASSERT_EQ(h.send("disable", true).returnType, Node::Handled);
        // Disabling sets the input port's policy to DataAccessPropagate; the frame below then
        // hands out the input's own rows.
        EXPECT_EQ(h.node->inPort.dataAccessPolicy, DataAccessPropagate);
        // The tone map regenerates after messages; the disabled frame adds nothing.
        const int generated = h.node->tableGenerations;
        const Image& out = h.run();
        EXPECT_EQ(out.planes()[0].row(0), in.planes()[0].row(0));
        EXPECT_EQ(samples(out), samples(in));
        // The count is taken after the disable message, so it would change only if the disabled
        // frame itself generated a table.
        EXPECT_EQ(h.node->tableGenerations, generated);
    }
}

// A hundred identical frames generate the table once. The first five messages resend values the
// node already holds and must be Handled without marking outputsDirty or the out port; only Asa
// 800 is a real change and marks both.
TEST(CurveCpuNodesTest, UnchangedFramesAndValuesRegenerateNothing) {
    CurveNodeHarness h("LogKv3");
    const Image in = pattern(3, 8, 8);
    h.setInput(in, true);
    for (int frame = 0; frame < 100; ++frame) {
        h.run();
    }
    // The first frame builds the table and the other 99 reuse it.
    EXPECT_EQ(h.node->tableGenerations, 1);
    const struct {
        const char* name;
        boost::any value;
        bool changed;
    } messages[] = {
        {"Asa", 400.0, false},
        {"preset", std::string("Torva"), false},
        {"maxValue", 65535, false},
        {"setNumCpuThreads", 1, false},
        {"setThreadingModel", std::string("default"), false},
        {"Asa", 800.0, true},
    };
    for (const auto& m : messages) {
        const Node::MsgResult result = h.send(m.name, m.value);
        EXPECT_EQ(result.returnType, Node::Handled) << m.name;
        EXPECT_EQ(result.outputsDirty, m.changed) << m.name;
        // The out port's dirty flag must agree with outputsDirty, so a resent value leaves the
        // port clean as well.
        EXPECT_EQ(h.node->outPort.dirty, m.changed) << m.name;
    }
    h.run();
    // Only the Asa change rebuilt the table: 1 + 1 = 2.
    EXPECT_EQ(h.node->tableGenerations, 2);
}

// Each refused message answers with its reason. A name the node does not know answers
// UnknownMessage rather than Failed.
TEST(CurveCpuNodesTest, MessageFailuresAnswerAndKeepTheValue) {
    CurveNodeHarness h("Camera2VideoCurve");
    const struct {
        const char* name;
        boost::any value;
        Node::MsgReturnType type;
        const char* text;
    } cases[] = {
        {"setThreadingModel", std::string("fast"), Node::Failed, "invalid threading model 'fast'"},
        {"setNumCpuThreads", 2.5, Node::Failed, "invalid data type double in message"},
        {"Asa", std::string("800"), Node::Failed, "invalid data type std::"},
        {"lutBitDepth", 0, Node::Failed, "lutBitDepth 0 is not supported (1 to 16)"},
        {"lutBitDepth", 17, Node::Failed, "lutBitDepth 17 is not supported (1 to 16)"},
        {"encodingBlack", 0.1, Node::UnknownMessage, "unknown message type 'encodingBlack'"},
    };
    for (const auto& c : cases) {
        const Node::MsgResult result = h.send(c.name, c.value);
        EXPECT_EQ(result.returnType, c.type) << c.name;
        EXPECT_THAT(result.getMsg(), HasSubstr(c.text)) << c.name;
    }
    const Image in = pattern(1, 4, 4);
    h.setInput(in, true);
    h.run();
    // Both lutBitDepth values fall outside 1 to 16 and were refused, so the frame still applies 16
    // bits: a refused value leaves the previous one in place.
    EXPECT_EQ(h.node->appliedBitDepth(), 16);
}

// Camera2VideoCurve tables at 14, 12 and even 1 bit must still send code 65535 to 65535. Code 0
// must give what the full 16-bit table gives.
TEST(CurveCpuNodesTest, Camera2VideoBitDepthReadsTheWholeCurve) {
    CurveNodeHarness full("Camera2VideoCurve");
    Image in = pattern(1, 2, 2);
    // Codes 65535 and 0 in the first two samples probe both ends of the curve.
    in.planes()[0].row(0)[0] = 65535;
    in.planes()[0].row(0)[1] = 0;
    full.setInput(in, true);
    // Reference run at the node's default bit depth.
    const std::vector<unsigned short> reference = samples(full.run());
    EXPECT_EQ(reference[0], 65535);
    for (int depth : {14, 12, 1}) {
        CurveNodeHarness h("Camera2VideoCurve");
        ASSERT_EQ(h.send("lutBitDepth", depth).returnType, Node::Handled);
        h.setInput(in, true);
        const std::vector<unsigned short> out = samples(h.run());
        EXPECT_EQ(out[0], 65535) << depth;
        EXPECT_EQ(out[1], reference[1]) << depth;
    }
}

// Compares whole 65536-entry applied tables after message sequences, to show which presets and
// parameters give the same curve and which change it.
TEST(CurveCpuNodesTest, PresetsAndCurveRecords) {
    // Sends every message, each of which must be Handled. It then runs one frame through
    // failure(), which must report "no exception", and copies out the table that frame applied.
    const auto tableAfter = [](const char* type,
                               const std::vector<std::pair<std::string, boost::any>>& messages) {
        CurveNodeHarness h(type);
        for (const auto& m : messages) {
            EXPECT_EQ(h.send(m.first, m.second).returnType, Node::Handled) << m.first;
        }
        h.setInput(pattern(1, 2, 2), true);
        const std::string failure = h.failure();
        EXPECT_EQ(failure, "no exception");
        return std::vector<unsigned short>(h.node->appliedTable(), h.node->appliedTable() + 65536);
    };
    using S = std::string;
    // For LogK, preset Q51 yields the same table as Q50, while Q50 differs from the default
    // preset.
    EXPECT_EQ(tableAfter("LogK", {{"preset", S("Q51")}}),
              tableAfter("LogK", {{"preset", S("Q50")}}));
    EXPECT_NE(tableAfter("LogK", {{"preset", S("Q50")}}), tableAfter("LogK", {}));
    // Asa 0 gives the same table as Asa 400. Under Q50, a negative Asa gives the same table as Asa
    // 200.
    EXPECT_EQ(tableAfter("LogK", {{"Asa", 0.0}}), tableAfter("LogK", {{"Asa", 400.0}}));
    EXPECT_EQ(tableAfter("LogK", {{"preset", S("Q50")}, {"Asa", -5.0}}),
              tableAfter("LogK", {{"preset", S("Q50")}, {"Asa", 200.0}}));
    // The record messages act only in "free", which starts as the built-in record.
    EXPECT_EQ(tableAfter("LogK", {{"blackOffset", 0.01}}), tableAfter("LogK", {}));
    // Selecting "free" alone keeps the default table, since the free record starts as the built-in
    // one; only a record message sent after it changes the curve.
    EXPECT_EQ(tableAfter("LogK", {{"preset", S("free")}}), tableAfter("LogK", {}));
    EXPECT_NE(tableAfter("LogK", {{"preset", S("free")}, {"blackOffset", 0.01}}),
              tableAfter("LogK", {}));
    // For LogKv3, Asa 0 and the free preset both give the default table.
    EXPECT_EQ(tableAfter("LogKv3", {{"Asa", 0.0}}), tableAfter("LogKv3", {}));
    EXPECT_EQ(tableAfter("LogKv3", {{"preset", S("free")}}), tableAfter("LogKv3", {}));
    // Camera2VideoCurve maps Q51 and Q50 to the same table, and both ToneMapCurve nodes give the
    // default table under "free".
    EXPECT_EQ(tableAfter("Camera2VideoCurve", {{"preset", S("Q51")}}),
              tableAfter("Camera2VideoCurve", {{"preset", S("Q50")}}));
    EXPECT_EQ(tableAfter("ToneMapCurve", {{"preset", S("free")}}), tableAfter("ToneMapCurve", {}));
    EXPECT_EQ(tableAfter("ToneMapCurveV3", {{"preset", S("free")}}),
              tableAfter("ToneMapCurveV3", {}));

    // Builds the reference table for P3 directly with GammaCurveV3Generator using setGamma(3.0,
    // 0.112, 65535). The node's table must equal its first channel.
    GammaCurveV3Generator p3;
    p3.setGamma(3.0, 0.112, 65535);
    p3.generate();
    EXPECT_EQ(tableAfter("GammaCurveV3", {{"colorSpace", S("P3")}}),
              std::vector<unsigned short>(p3.getLut().channel(0), p3.getLut().channel(0) + 65536));
    // power 1 keeps its linear branch: the defaults give min(2i, 65535).
    const std::vector<unsigned short> linear =
        tableAfter("GammaCurveV3", {{"colorSpace", S("free")}});
    // Entry 1000 is 2 x 1000 = 2000; entry 40000 would be 80000 and is capped at 65535.
    EXPECT_EQ(linear[1000], 2000);
    EXPECT_EQ(linear[40000], 65535);
}

// Each case sends parameters that the message layer accepts but table generation refuses. The next
// frame fails with a prefixed message and a log line, the out port stays dirty, the old table
// stays, and the following frame fails the same way.
TEST(CurveCpuNodesTest, BadParametersFailTheFrameAndKeepTheTable) {
    const struct {
        const char* type;
        std::vector<std::pair<std::string, boost::any>> messages;
        const char* failure;
    } cases[] = {
        {"LogK", {{"preset", std::string("q50")}}, "invalid preset q50"},
        {"LogKv3", {{"preset", std::string("Q50")}}, "invalid preset Q50"},
        {"LogKv3", {{"Asa", 0.5}}, "Asa 0.500000 is not supported"},
        {"LogKv3", {{"Asa", -400.0}}, "Asa -400.000000 is not supported"},
        {"LogKv3", {{"preset", std::string("free")}, {"cutPoint", -1.0}}, "is not a number"},
        {"GammaCurveV3", {{"colorSpace", std::string("p3")}}, "invalid colour space p3"},
        {"GammaCurveV3",
         {{"colorSpace", std::string("free")}, {"power", 0.5}},
         "invalid gamma curve: power 0.500000"},
        {"GammaCurveV3",
         {{"colorSpace", std::string("free")}, {"power", 2.0}, {"offset", 0.0}},
         "offset 0.000000 (above 0)"},
        {"ToneMapCurve", {{"preset", std::string("Q5")}}, "invalid preset Q5"},
        {"Camera2VideoCurve", {{"preset", std::string("torva")}}, "invalid preset torva"},
        {"QLut16to12",
         {{"setQuantizationPoints", std::string("2047,1023")}},
         "quantisation points must rise (1023 after 2047)"},
        {"QLut16to12", {{"setQuantizationLevels", std::string("1,0")}}, "quantisation step 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        CurveNodeHarness h(c.type);
        const Image in = pattern(1, 3, 3);
        h.setInput(in, true);
        // A good first frame sets the table that the failing frames must keep.
        const std::vector<unsigned short> before = samples(h.run());
        // The first 16 entries serve as a sample of the table in use.
        const std::vector<unsigned short> table(h.node->appliedTable(),
                                                h.node->appliedTable() + 16);
        for (const auto& m : c.messages) {
            // Every message is accepted at once; the bad value is only found when the frame
            // regenerates the table.
            ASSERT_EQ(h.send(m.first, m.second).returnType, Node::Handled) << m.first;
        }
        kestrune_test::startLogCapture();
        const std::string failure = h.failure();
        // rfind from position 0 returns 0 only when the failure text starts with the prefix naming
        // the node's ElementID, with the reason on the indented line after it.
        EXPECT_EQ(
            failure.rfind(
                "Processing failed in node ElementID(" + std::string(c.type) + ":n)\n  - ", 0),
            0u)
            << failure;
        EXPECT_THAT(failure, HasSubstr(c.failure));
        // The failing frame also logs a line containing "process failed: ".
        EXPECT_THAT(kestrune_test::takeLoggedTexts(),
                    testing::Contains(HasSubstr("process failed: ")));
        // The out port stays dirty, so the refused parameters are not taken as applied.
        EXPECT_TRUE(h.node->outPort.dirty);
        EXPECT_EQ(std::vector<unsigned short>(h.node->appliedTable(), h.node->appliedTable() + 16),
                  table);
        // Still dirty: the next frame tries again.
        EXPECT_THAT(h.failure(), HasSubstr(c.failure));
    }
}

// parseParameterString splits on commas, skips empty fields and takes a "dump" token anywhere as a
// flag. On a bad field it throws, quoting both the whole string and the offending field.
TEST(CurveCpuNodesTest, QLutParameterStrings) {
    const struct {
        const char* text;
        std::vector<uint32_t> values;
        bool dump;
        const char* failure;
    } cases[] = {
        {"1023,,2047,", {1023, 2047}, false, nullptr},
        {"dump", {}, true, nullptr},
        {" 12,dump,40", {12, 40}, true, nullptr},
        {"", {}, false, nullptr},
        {"12a", {}, false, "invalid Q-Lut parameter string '12a' ('12a' is not an integer)"},
        {"5, ", {}, false, "invalid Q-Lut parameter string '5, ' (' ' is not an integer)"},
        {"70000", {}, false, "invalid Q-Lut parameter string '70000' ('70000' out of bounds)"},
        {"1,-1", {}, false, "invalid Q-Lut parameter string '1,-1' ('-1' out of bounds)"},
    };
    // Failing cases are checked by their thrown message, the others by values and dump flag.
    // "1023,,2047," gives {1023, 2047}, and " 12" parses despite its space. The lone " " after
    // "5," is not an integer, and 70000 and -1 are out of bounds.
    for (const auto& c : cases) {
        if (c.failure != nullptr) {
            // The parsed result is cast to void because only the exception matters here.
            EXPECT_EQ(kestrune_test::thrownMessage(
                          [&] { static_cast<void>(QLutNodeBase::parseParameterString(c.text)); }),
                      c.failure);
            continue;
        }
        const QLutNodeBase::Parsed parsed = QLutNodeBase::parseParameterString(c.text);
        EXPECT_EQ(parsed.values, c.values) << c.text;
        EXPECT_EQ(parsed.dump, c.dump) << c.text;
    }
}

// Gives each test its own dump folder and keeps the dump switch unset outside the test body, so no
// test inherits a folder from another.
class QLutDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An unset or empty TMPDIR falls back to /tmp, and the process id keeps parallel test
        // processes apart.
        const char* base = std::getenv("TMPDIR");
        folder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qlut-dump-" +
                 std::to_string(::getpid());
        // The folder is removed and recreated through the shell. A zero status means both commands
        // succeeded, so every test starts with an empty folder.
        ASSERT_EQ(std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()), 0);
        ::unsetenv(curveDumpSwitchName().c_str());
    }
    void TearDown() override {
        ::unsetenv(curveDumpSwitchName().c_str());
        // TearDown removes the folder again and expects the shell to succeed.
        EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
    }
    std::string folder;
};

// With the switch naming the folder, a frame writes the table as 65536 lines starting "0 0". The
// file is named after the points string plus a direction suffix. The "dump" token may sit in
// either the points or the levels message.
TEST_F(QLutDumpTest, DumpGoesToTheNamedFolder) {
    EXPECT_EQ(curveDumpSwitchName(), "ZARIRAR_SDK_DUMP_CURVES");
    const std::string points = "1023,2047,4095,8191,16383,32767,65535,dump";
    const struct {
        const char* type;
        const char* pointsMessage;
        const char* levels;
        const char* suffix;
    } cases[] = {
        {"QLut16to12", points.c_str(), "", "-16to12.lut"},
        {"QLut12to16", points.c_str(), "", "-12to16.lut"},
        {"QLut12to16", "1023,2047,4095,8191,16383,32767,65535", "dump", "-12to16.lut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + c.levels);
        ASSERT_EQ(::setenv(curveDumpSwitchName().c_str(), folder.c_str(), 1), 0);
        CurveNodeHarness h(c.type);
        h.send("setQuantizationPoints", std::string(c.pointsMessage));
        h.send("setQuantizationLevels", std::string(c.levels));
        h.setInput(pattern(1, 2, 2), true);
        h.run();
        // The file name is the points message verbatim, dump token included, so the third case's
        // name has no "dump" in it.
        const std::string file = folder + "/" + c.pointsMessage + c.suffix;
        std::ifstream written(file);
        ASSERT_TRUE(written.good()) << file;
        size_t lines = 0;
        std::string line, first;
        while (std::getline(written, line)) {
            if (lines++ == 0) {
                first = line;
            }
        }
        // One line per 16-bit input code gives 65536 lines.
        EXPECT_EQ(lines, 65536u);
        EXPECT_EQ(first, "0 0");
        std::remove(file.c_str());

        // Without the switch: no file, a warning, and the frame still succeeds.
        ::unsetenv(curveDumpSwitchName().c_str());
        kestrune_test::startLogCapture();
        // A different levels string makes the next frame rebuild the table and so try the dump
        // again without the switch. The extra comma parses to nothing.
        h.send("setQuantizationLevels", std::string(c.levels) + ",");
        // A missing dump folder only raises a warning; the frame still succeeds.
        EXPECT_EQ(h.failure(), "no exception");
        EXPECT_THAT(kestrune_test::takeLoggedTexts(),
                    testing::Contains(HasSubstr("no dump folder is set")));
        // The file removed above must not have been written again.
        EXPECT_FALSE(std::ifstream(file).good());
    }
}

// What the dump's name holds when it is no regular file stays as it is, and
// the frame goes on at once: a FIFO nobody reads would stop it for good, a
// link would have its target overwritten.
TEST_F(QLutDumpTest, DumpNeverWaitsNorFollowsALink) {
    // The switch stays set for all three plants, so each frame does try to write the dump.
    ASSERT_EQ(::setenv(curveDumpSwitchName().c_str(), folder.c_str(), 1), 0);
    const std::string target = folder + "/target";
    std::ofstream(target) << "keep";
    // The points message "dump" plus the 16to12 suffix gives exactly the name the frame writes to.
    const std::string name = folder + "/dump-16to12.lut";
    // The three plants are a FIFO, a link to /dev/zero, and a link to a file whose content must
    // survive.
    const std::function<int()> plants[] = {
        [&] { return ::mkfifo(name.c_str(), 0600); },
        [&] { return ::symlink("/dev/zero", name.c_str()); },
        [&] { return ::symlink(target.c_str(), name.c_str()); },
    };
    for (const auto& plant : plants) {
        ::unlink(name.c_str());
        // The previous plant is unlinked first, so each one is made fresh at the dump name.
        ASSERT_EQ(plant(), 0);
        // Each frame runs in a fresh node under a one-second answerWithin bound, so a dump that
        // blocked on the FIFO shows up as a failure and not a hang.
        const std::string answer =
            kestrune_test::answerWithin(std::chrono::seconds(1), [&]() -> std::string {
                CurveNodeHarness h("QLut16to12");
                h.send("setQuantizationLevels", std::string("dump"));
                h.send("setQuantizationPoints", std::string("dump"));
                h.setInput(pattern(1, 2, 2), true);
                return h.failure();
            });
        // Refusing the planted name is not a frame failure.
        EXPECT_EQ(answer, "no exception");
    }
    std::string kept;
    std::ifstream(target) >> kept;
    // The link's target still holds "keep", so nothing was written through the link.
    EXPECT_EQ(kept, "keep");
}

// Routes the node's channel through a NodeComHub into RecordingStorage and watches each published
// "lutForDisplay" value. The tone mapping goes from the default, to Look without data, to a
// 1024-entry look table, and then past refused tables.
TEST(ToneMapCurveV3CpuNodeTest, DisplayTableAndLookTables) {
    RecordingStorage storage;
    NodeComHub hub(&storage);
    NodeChannel channel(&hub);
    CurveNodeHarness h("ToneMapCurveV3");
    hub.addRoute(h.node->getId(), "*", 1);
    h.node->channel = &channel;
    // The harness holds a generic Node; the cast reaches ToneMapCurveV3CpuNode's flags and tables.
    auto& node = dynamic_cast<ToneMapCurveV3CpuNode&>(*h.node);
    const Image in = pattern(3, 4, 4);
    h.setInput(in, true);

    // The first frame publishes the tone table.
    h.run();
    ASSERT_EQ(storage.values.size(), 1u);
    EXPECT_EQ(storage.values[0].name, "lutForDisplay");
    const Table& first = boost::any_cast<const Table&>(storage.values[0].value);
    EXPECT_EQ(first.depth(), 4096u);
    // The published table is 4096 entries deep and ends on the same value as the node's tone
    // table.
    EXPECT_EQ(first.channel(0)[4095], node.getToneLut().channel(0)[4095]);

    // "Look" without data: a soft failure, the messages still succeed.
    Node::MsgResult result = h.send("toneMapping", std::string("Look"));
    // Choosing Look with no table is accepted. lutDirty stays set, and nothing is published until
    // a frame runs.
    EXPECT_EQ(result.returnType, Node::Handled);
    EXPECT_TRUE(node.lutDirty);
    EXPECT_EQ(h.send("knee", 1.5).returnType, Node::Handled);
    EXPECT_TRUE(node.lutDirty);
    EXPECT_EQ(storage.values.size(), 1u);
    // The frame fails for want of look data, but it still publishes an empty display table as the
    // second value.
    EXPECT_THAT(h.failure(), HasSubstr("insufficient data to generate lut"));
    ASSERT_EQ(storage.values.size(), 2u);
    EXPECT_TRUE(boost::any_cast<const Table&>(storage.values[1].value).isEmpty());

    // Table data regenerates at once; a 1024-entry table is rescaled to 12 bits.
    Table look(1, 1024);
    // A ramp from 0 to 1023 over 1024 entries. After rescaling to 4096 entries, the last entry
    // must be 4095.
    for (uint32_t i = 0; i < 1024; ++i) {
        look.channel(0)[i] = static_cast<unsigned short>(i);
    }
    // lookLutData regenerates inside the message itself: both dirty flags clear, and the third
    // value is published before any frame runs.
    result = h.send("lookLutData", look);
    EXPECT_EQ(result.returnType, Node::Handled);
    EXPECT_TRUE(result.outputsDirty);
    EXPECT_FALSE(node.lutDirty);
    EXPECT_FALSE(node.displayLutDirty);
    ASSERT_EQ(storage.values.size(), 3u);
    EXPECT_EQ(boost::any_cast<const Table&>(storage.values[2].value).depth(), 4096u);
    EXPECT_EQ(node.lookTable12.depth(), 4096u);
    EXPECT_EQ(node.lookTable12.channel(0)[4095], 4095);
    EXPECT_EQ(h.failure(), "no exception");

    // Tables that cannot be used are refused, and the one in use stays.
    const std::vector<unsigned short> kept(node.getLut().channel(0),
                                           node.getLut().channel(0) + 65536);
    // Each refused table fails the message and leaves the 65536 applied entries unchanged. Sizes
    // of 1 and 70000 entries are not accepted, and a flat table of 2000 has white equal to black.
    const struct {
        uint32_t depth;
        unsigned short value;
        const char* text;
    } refused[] = {
        {1, 100, "luts with 1 values are not supported"},
        {70000, 100, "luts with 70000 values are not supported"},
        {4096, 2000, "white is not above black"},
    };
    for (const auto& r : refused) {
        Table bad(1, r.depth);
        for (uint32_t i = 0; i < r.depth; ++i) {
            bad.channel(0)[i] = r.value;
        }
        result = h.send("lookLutData", bad);
        EXPECT_EQ(result.returnType, Node::Failed) << r.depth;
        EXPECT_THAT(result.getMsg(), HasSubstr(r.text));
        EXPECT_EQ(
            std::vector<unsigned short>(node.getLut().channel(0), node.getLut().channel(0) + 65536),
            kept);
    }
    // Another type is a wrong value type; an empty table changes nothing.
    EXPECT_EQ(h.send("lookLutData", 3).returnType, Node::Failed);
    // An empty table is Handled but reports no output change.
    result = h.send("lookLutData", Table(0, 0));
    EXPECT_EQ(result.returnType, Node::Handled);
    EXPECT_FALSE(result.outputsDirty);
    h.node->channel = nullptr;
}

// The look file falls while the look data rise, so the first entry shows which one the node
// applies.
TEST(ToneMapCurveV3CpuNodeTest, LookFileWinsOverTableData) {
    const char* base = std::getenv("TMPDIR");
    const std::string file = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                             "/look-" + std::to_string(::getpid()) + ".lut";
    {
        std::ofstream out(file);
        for (int i = 0; i < 4096; ++i) {
            out << i << " " << (4095 - i) / 2 + 1000 << "\n";
        }
    }
    CurveNodeHarness fromFile("ToneMapCurveV3");
    auto& node = dynamic_cast<ToneMapCurveV3CpuNode&>(*fromFile.node);
    Table data(1, 4096);
    for (uint32_t i = 0; i < 4096; ++i) {
        data.channel(0)[i] = static_cast<unsigned short>(i);
    }
    EXPECT_EQ(fromFile.send("toneMapping", std::string("Look")).returnType, Node::Handled);
    EXPECT_EQ(fromFile.send("lookLutData", data).returnType, Node::Handled);
    // The file falls where the data rise: the table in use is the file's.
    const Node::MsgResult result = fromFile.send("lookLut", file);
    EXPECT_EQ(result.returnType, Node::Handled) << result.getMsg();
    // Entry 0 is 4095 / 2 + 1000 = 3047 from the file, not 0 from the rising data sent before it.
    EXPECT_EQ(node.lookTable12.channel(0)[0], 4095 / 2 + 1000);
    const Node::MsgResult missing = fromFile.send("lookLut", file + ".missing");
    // A missing file fails the message.
    EXPECT_EQ(missing.returnType, Node::Failed);
    std::remove(file.c_str());
}

// The built-in LCC table has 4096 entries and matches the listed value at every 256th entry. It
// ends at 4095, never falls, and never steps by more than 3.
TEST(ToneMapCurveV3CpuNodeTest, BuiltInLccTable) {
    const Table& lcc = ToneMapCurveV3NodeBase::builtinLccTable();
    ASSERT_EQ(lcc.depth(), 4096u);
    const unsigned short given[] = {60,   167,  337,  551,  798,  1099, 1454, 1826,
                                    2202, 2550, 2909, 3214, 3462, 3670, 3842, 3980};
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(lcc.channel(0)[k * 256], given[k]) << k;
    }
    EXPECT_EQ(lcc.channel(0)[4095], 4095);
    for (int i = 1; i < 4096; ++i) {
        ASSERT_GE(lcc.channel(0)[i], lcc.channel(0)[i - 1]) << i;
        ASSERT_LE(lcc.channel(0)[i] - lcc.channel(0)[i - 1], 3) << i;
    }
    CurveNodeHarness h("ToneMapCurveV3");
    // "LCC" is accepted and a frame with it succeeds. Lowercase "lcc" is refused, so the name is
    // matched case-sensitively.
    EXPECT_EQ(h.send("toneMapping", std::string("LCC")).returnType, Node::Handled);
    h.setInput(pattern(1, 2, 2), true);
    EXPECT_EQ(h.failure(), "no exception");
    EXPECT_EQ(h.send("toneMapping", std::string("lcc")).returnType, Node::Failed);
}

}  // namespace
