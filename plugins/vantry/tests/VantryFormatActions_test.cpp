/*
 * Tests the target-format controls. Selecting a built-in or file format sets the output size,
 * pixel aspect, scale and blanking. Add format and Delete format rewrite the formats file, and
 * selecting the node recognises the format its settings match. All nodes share one list, read
 * once, and a failed write keeps the old file and reports an error. The POSIX headers serve that
 * last test, which writes from a forked child under a file-size limit.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "vantry/tests/VantryFixture.h"

namespace {

// The list shown when the formats file is missing or empty, with Custom last.
const std::vector<std::string> builtin_items = {
    "2K-Film",        "1K-Film",         "HD",    "PAL", "PAL Letterbox", "PAL Anamorphic", "NTSC",
    "NTSC Letterbox", "NTSC Anamorphic", "Custom"};

// Puts name just before the final Custom entry, where added formats appear.
std::vector<std::string> with(std::vector<std::string> items, const std::string& name) {
    items.insert(items.end() - 1, name);
    return items;
}

int width_of(FXNode* node) {
    int width = 0;
    int height = 0;
    node->get_size(width, height);
    return width;
}

TEST_F(VantryTest, SelectingAFormat) {
    FXNode* node = reframing(1920, 1080, 1920, 1080);
    standin::clear_node_records(node);
    // Index 4 is PAL Letterbox.
    EXPECT_TRUE(standin::change(node, "fmt", 4, 3));
    EXPECT_EQ(shown_text(node, "fmtName"), "PAL Letterbox");
    EXPECT_EQ(width_of(node), 720);
    EXPECT_EQ(value(node, "fmtWidth"), 720);
    EXPECT_EQ(value(node, "fmtHeight"), 576);
    EXPECT_DOUBLE_EQ(node->get_aspect(), 1.33333);
    EXPECT_EQ(standin::aspect_syncs().back().aspect, 1.33333);
    // The scale mode (fit-X) decides the scale, with the format's pixel aspect.
    EXPECT_DOUBLE_EQ(value(node, "scaleX"), 720 * (1.33333 * 576 / 720) / 1920 * 100);
    // Index 2 is fit-X. The expected scale works out to 1.33333 × 576 / 1920 × 100, about 40.
    EXPECT_EQ(index(node, "scale"), 2);
    EXPECT_EQ(value(node, "blankingLeft"), 0);
    // The kept window, 406 rows high, is centred in 576 rows: (576 - 406) / 2 = 85.
    EXPECT_EQ(value(node, "blankingBottom"), 85);
    EXPECT_EQ(value(node, "blankingWidth"), 720);
    EXPECT_EQ(value(node, "blankingHeight"), 406);
    EXPECT_EQ(standin::invalidated_ranges(node), (std::vector<std::pair<int, int>>{{-1, -1}}));
    EXPECT_EQ(standin::overlay_update_requests(node), 1);
    // Handling the selection sends nothing on to the base class handler.
    EXPECT_TRUE(standin::base_notifications(node).empty());

    // A format of the current size leaves the size controls alone.
    set(node, "fmtWidth", 999);
    // PAL has the same 720x576 size as the current format, so fmtWidth keeps the 999 set above,
    // while the blanking now fills the whole height.
    standin::change(node, "fmt", 3, 3);
    EXPECT_EQ(shown_text(node, "fmtName"), "PAL");
    EXPECT_EQ(value(node, "fmtWidth"), 999);
    EXPECT_EQ(value(node, "blankingBottom"), 0);
    EXPECT_EQ(value(node, "blankingHeight"), 576);

    // "Custom" only empties the name.
    standin::change(node, "fmt", 9, 3);
    // Custom is index 9, the last item, and size and aspect stay as they were.
    EXPECT_EQ(shown_text(node, "fmtName"), "");
    EXPECT_EQ(width_of(node), 720);
    EXPECT_DOUBLE_EQ(node->get_aspect(), 1.33333);
}

TEST_F(VantryTest, AFormatWithItsOwnScale) {
    // A line holds a quoted name, width, height, aspect, four window numbers and then two scale
    // percentages, which may be left off.
    write_formats_file("\"Zoom\",720,576,1.0,0,0,719,575,150,150\n");
    FXNode* node = reframing(1920, 1080, 720, 576);
    // Formats from the file replace the built-in list entirely, with only Custom added after them.
    EXPECT_EQ(items(node, "fmt"), (std::vector<std::string>{"Zoom", "Custom"}));
    standin::change(node, "fmt", 0, 3);
    EXPECT_EQ(value(node, "scaleX"), 150);
    EXPECT_EQ(value(node, "scaleY"), 150);
    // Equal 150% factors match no fit, so derive_mode gives mode 1, uniform.
    EXPECT_EQ(index(node, "scale"), 1);
}

// A format's scale beyond what the scale controls allow for this input is
// brought within their limits, as the controls would.
TEST_F(VantryTest, AFormatsScaleStaysWithinTheControls) {
    write_formats_file("\"Huge\",720,576,1.0,0,0,719,575,6000000,0.001\n");
    FXNode* node = reframing(1920, 1080, 720, 576);
    standin::change(node, "fmt", 0, 3);
    // The X factor is held to the largest that keeps 1920 input pixels within 65535, about 3413%.
    // The Y value of 0.001 is already within the limits.
    EXPECT_DOUBLE_EQ(value(node, "scaleX"), 65535.0 / 1920 * 100);
    EXPECT_DOUBLE_EQ(value(node, "scaleY"), 0.001);
}

TEST_F(VantryTest, AddedFormatsAreKeptInTheFile) {
    FXNode* node = reframing(1920, 1080, 720, 576);
    // Fit-X of a 1920 input into 720 with square pixels gives 720 / 1920 = 37.5%.
    standin::change(node, "scale", 2, 3);
    // The quotes and newline are dropped from the name, leaving My PAL.
    standin::change_text(node, "fmtName", "My \"PAL\"\n", 3);
    set(node, "blankingBottom", 10);
    set(node, "blankingHeight", 556);
    EXPECT_TRUE(standin::change(node, "Add format", 1, 3));
    EXPECT_EQ(items(node, "fmt"), with(builtin_items, "My PAL"));
    EXPECT_EQ(index(node, "fmt"), 9);
    const std::string text = read_formats_file();
    // The file receives the whole list, nine built-in formats plus the new one, one line each.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
    // A bottom of 10 and height of 556 are stored as bottom 10 and top 565 (10 + 556 - 1),
    // followed by the 37.5 scales.
    EXPECT_NE(text.find("\n\"My PAL\",720,576,1.000000,0,10,719,565,37.500000,37.500000\n"),
              std::string::npos);

    // Every size the controls allow survives the next session.
    standin::change_output_size(node, 8192, 4320);
    standin::change_text(node, "fmtName", "8K", 3);
    standin::change(node, "Add format", 1, 3);
    // With every node gone, the next node reads the file again.
    destroy_nodes();
    FXNode* later = create();
    EXPECT_EQ(items(later, "fmt"), with(with(builtin_items, "My PAL"), "8K"));
}

TEST_F(VantryTest, DeletedFormatsAreGoneFromTheFile) {
    // These lines carry no scale fields; they are written back with six decimals and scales of
    // 1.000000.
    write_formats_file("\"One\",720,576,1.0,0,0,719,575\n\"Two\",1920,1080,1.0,0,0,1919,1079\n");
    FXNode* node = create();
    standin::change(node, "fmt", 0, 3);
    EXPECT_EQ(shown_text(node, "fmtName"), "One");
    EXPECT_TRUE(standin::change(node, "Delete format", 1, 3));
    EXPECT_EQ(items(node, "fmt"), (std::vector<std::string>{"Two", "Custom"}));
    // After the delete, the selection falls on Custom, now index 1, and the name is emptied.
    EXPECT_EQ(index(node, "fmt"), 1);
    EXPECT_EQ(shown_text(node, "fmtName"), "");
    EXPECT_EQ(read_formats_file(), "\"Two\",1920,1080,1.000000,0,0,1919,1079,1.000000,1.000000\n");

    // Deleting "Custom" deletes nothing.
    standin::change(node, "Delete format", 1, 3);
    // Custom is still selected, so this delete removes nothing.
    EXPECT_EQ(items(node, "fmt"), (std::vector<std::string>{"Two", "Custom"}));

    // Deleting the last format empties the file; the built-in formats come back.
    standin::change(node, "fmt", 0, 3);
    standin::change(node, "Delete format", 1, 3);
    // The file is left empty rather than removed, and an empty file gives the built-in list, both
    // now and in a later session.
    EXPECT_EQ(read_formats_file(), "");
    EXPECT_EQ(items(node, "fmt"), builtin_items);
    destroy_nodes();
    EXPECT_EQ(items(create(), "fmt"), builtin_items);
}

TEST_F(VantryTest, SelectingTheNodeRecognisesItsFormat) {
    FXNode* node = reframing(1920, 1080, 720, 576);
    node->set_aspect(1.33333);
    standin::change(node, "scale", 2, 3);
    // A built-in format is recognised whatever the scale mode made of the scale.
    ASSERT_NE(value(node, "scaleX"), 1.0);
    node->context_select();
    // PAL, index 3, matches the node's 720x576 size and 1.33333 aspect.
    EXPECT_EQ(index(node, "fmt"), 3);
    EXPECT_EQ(shown_text(node, "fmtName"), "PAL");
    EXPECT_EQ(standin::aspect_syncs().back().aspect, 1.33333);

    // An added format is recognised as long as its settings are unchanged.
    set(node, "scaleX", 80);
    set(node, "scaleY", 80);
    standin::change_text(node, "fmtName", "Close-up", 3);
    standin::change(node, "Add format", 1, 3);
    node->context_deselect();
    node->context_select();
    // Close-up was added at index 9, just before Custom.
    EXPECT_EQ(index(node, "fmt"), 9);
    EXPECT_EQ(shown_text(node, "fmtName"), "Close-up");
    set(node, "scaleX", 90);
    set(node, "scaleY", 90);
    node->context_select();
    // At 90% Close-up no longer matches, but PAL still does.
    EXPECT_EQ(index(node, "fmt"), 3);
    node->set_aspect(1.0);
    node->context_select();
    // With square pixels nothing matches, so index 10, Custom, is selected.
    EXPECT_EQ(index(node, "fmt"), 10);
    EXPECT_EQ(shown_text(node, "fmtName"), "");
}

TEST_F(VantryTest, OneFormatListServesEveryNode) {
    // The line starting with # is not read as a format, leaving One as the only entry.
    write_formats_file("# user formats\n\"One\",720,576,1.0,0,0,719,575\n");
    FXNode* first = create();
    write_formats_file("\"Other\",720,576,1.0,0,0,719,575\n");
    FXNode* second = create();
    // The second node gets the list loaded for the first, not the rewritten file.
    EXPECT_EQ(items(second, "fmt"), (std::vector<std::string>{"One", "Custom"}));
    EXPECT_EQ(items(first, "fmt"), (std::vector<std::string>{"One", "Custom"}));
    // The file is read again only once every node is gone.
    nodes_.erase(nodes_.begin());
    EXPECT_EQ(items(create(), "fmt"), (std::vector<std::string>{"One", "Custom"}));
    destroy_nodes();
    EXPECT_EQ(items(create(), "fmt"), (std::vector<std::string>{"Other", "Custom"}));
    // Nodes going away never write the file.
    EXPECT_EQ(read_formats_file(), "\"Other\",720,576,1.0,0,0,719,575\n");
}

// A full disk (here a file-size limit) while "Add format" writes the file
// leaves the old file whole and says so.
TEST_F(VantryTest, AFailedWriteKeepsTheOldFileAndIsReported) {
    const std::string old_text = "\"One\",720,576,1.0,0,0,719,575\n";
    write_formats_file(old_text);
    FXNode* node = reframing(1920, 1080, 720, 576);
    // The limit is set in a forked child so it never binds the test process. The child reports
    // through its exit status.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The 30-byte old file fits within 40 bytes, but the new two-line list does not. Ignoring
        // SIGXFSZ makes the overrun a write error, File too large, instead of a fatal signal.
        const rlimit limit{40, 40};
        signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
        standin::clear_messages();
        standin::change_text(node, "fmtName", "Two", 3);
        standin::change(node, "Add format", 1, 3);
        const auto messages = standin::messages();
        const bool reported = messages.size() == 1 && messages[0].level == standin::Level::error &&
                              messages[0].text == "Vantry: Failed to write the formats file '" +
                                                      formats_file() + "': File too large";
        // _exit ends the child without running gtest's or static teardown in the copied process.
        _exit(reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_formats_file(), old_text);
    // The first entry in Settings is the formats file itself.
    EXPECT_EQ(std::filesystem::directory_iterator(home_.path() + "/Settings")->path().filename(),
              "VantryFormats.cfg");
}

}  // namespace
