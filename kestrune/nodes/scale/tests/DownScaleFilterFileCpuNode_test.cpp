/*
 * Tests DownScaleFilterFileCpuNode, which takes a filter-set path through setFilterFile and reads
 * the file at the next run. The checks cover loading only on a new name, retrying after a failed
 * load, refusing special, oversized or malformed files, message handling and disable. mReload is
 * the pending-load flag the tests watch before and after each run.
 */
#include "nodes/scale/DownScaleFilterFileCpuNode.h"

#include <gtest/gtest.h>

#include <string>

#include "core/tests/TempFiles.h"
#include "nodes/scale/tests/DownScaleNodeHarness.h"

namespace {

using namespace scale_test;

// Two phases of nine taps, the second phase the first reversed, with input step 3 and output step
// 2, so 45 columns become 30.
const char* const kThreeToTwo =
    "<filters><multiphasefilterset name=\"q\">"
    "<scalefactor>512</scalefactor><numphases>2</numphases><numtabs>9</numtabs>"
    "<pivot>4</pivot><instep>3</instep><outstep>2</outstep><coordoffs>1</coordoffs>"
    "<steps>2,1</steps>"
    "<filters>-10,21,-23,-10,401,187,-77,30,-7,-7,30,-77,187,401,-10,-23,21,-10</filters>"
    "</multiphasefilterset></filters>";

// A single tap of 1 with scale factor 1, so the output equals the input.
const char* const kIdentity =
    "<filters><multiphasefilterset>"
    "<scalefactor>1</scalefactor><numphases>1</numphases><numtabs>1</numtabs>"
    "<pivot>0</pivot><instep>1</instep><outstep>1</outstep><coordoffs>0</coordoffs>"
    "<steps>1</steps><filters>1</filters>"
    "</multiphasefilterset></filters>";

class DownScaleFilterFileCpuNodeTest : public ::testing::Test {
protected:
    // This is the full message chain for a failed read, with the path quoted, as the harness
    // rethrows it.
    std::string failureFor(const std::string& path, const std::string& cause) const {
        return "Processing failed in node ElementID(DownScaleFilterFile:n)\n  - failed to read "
               "filter set from '" +
               path + "'\n  - " + cause;
    }

    kestrune_test::TempFolder folder;
    DownScaleFilterFileCpuNode node{ElementIdHashedString("DownScaleFilterFile", "n"),
                                    Brovik::ImgAlignment(), nullptr};
    NodeHarness harness{node};
};

TEST_F(DownScaleFilterFileCpuNodeTest, LoadsAndReloadsOnANewName) {
    const std::string path = folder.write("a.xml", kThreeToTwo);
    const Node::MsgResult answer = harness.send("setFilterFile", path);
    EXPECT_EQ(answer.returnType, Node::Handled);
    EXPECT_TRUE(answer.outputsDirty);
    const Image input = noiseImage(3, 30, 45);
    EXPECT_EQ(harness.run(input).cols(), 30);
    EXPECT_FALSE(node.mReload);

    // The same name loads nothing again, even when the file changed.
    folder.write("a.xml", kIdentity);
    // The same path is not reported dirty, and the width stays 30, which shows the identity
    // content now in the file was not read.
    EXPECT_FALSE(harness.send("setFilterFile", path).outputsDirty);
    EXPECT_FALSE(node.mReload);
    EXPECT_EQ(harness.run(input).cols(), 30);

    // A new name reloads, also one that does not exist yet; a failed load is retried.
    const std::string later = folder.file("b.xml");
    EXPECT_TRUE(harness.send("setFilterFile", later).outputsDirty);
    // A missing file is accepted by setFilterFile and only fails at the run; mReload stays set, so
    // the next run reads the file again.
    EXPECT_EQ(thrownText([&] { harness.run(input); }),
              failureFor(later, "failed to open file for reading"));
    EXPECT_TRUE(node.mReload);
    folder.write("b.xml", kIdentity);
    EXPECT_TRUE(sameSamples(harness.run(input), input));
    EXPECT_FALSE(node.mReload);
}

TEST_F(DownScaleFilterFileCpuNodeTest, RefusesWhatIsNoSmallRegularFile) {
    // 1024 * 1024 + 1 bytes is one byte over the size limit named in the message.
    const std::string large = folder.write("large.xml", std::string(1024 * 1024 + 1, ' '));
    const std::string broken = folder.write("broken.xml", "<filters><multiphasefilterset>");
    const struct {
        std::string path;
        std::string cause;
    } cases[] = {
        {"/dev/zero", "failed to open file for reading (not a regular file)"},
        {folder.path(), "failed to open file for reading (not a regular file)"},
        {large, "filter file has 1048577 bytes, more than 1048576"},
        {broken, "failed to read filter from XML\n  - Failed to parse the filter kernel file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(harness.send("setFilterFile", c.path).isError());
        const std::string text = thrownText([&] { harness.run(noiseImage(1, 6, 6)); });
        // Only the leading part is compared, since more causes may follow it.
        EXPECT_EQ(text.substr(0, failureFor(c.path, c.cause).size()), failureFor(c.path, c.cause));
    }
}

TEST_F(DownScaleFilterFileCpuNodeTest, MessagesAndDisable) {
    // A non-string value for setFilterFile fails, and an unknown name is reported as unknown.
    EXPECT_EQ(harness.send("setFilterFile", 3).returnType, Node::Failed);
    EXPECT_EQ(harness.send("setOther", 3).returnType, Node::UnknownMessage);
    const Node::MsgResult disabled = harness.send("disable", true);
    EXPECT_EQ(disabled.returnType, Node::Handled);
    // Disabling switches the input port to propagate access, and enabling switches it back to read
    // access.
    EXPECT_EQ(node.inPort.dataAccessPolicy, DataAccessPropagate);
    const Image input = noiseImage(3, 9, 9);
    // No file was named: a disabled node never loads.
    EXPECT_EQ(harness.run(input).color(0).data(), input.color(0).data());
    ASSERT_EQ(harness.send("disable", false).returnType, Node::Handled);
    EXPECT_EQ(node.inPort.dataAccessPolicy, DataAccessRead);
}

}  // namespace
