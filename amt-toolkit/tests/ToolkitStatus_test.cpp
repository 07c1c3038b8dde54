/*
 * Checks how ToolkitStatus builds a bounded failure text from a prefix, a file name, a cause and
 * an optional suffix. Each case must give exactly the expected text, stay within kMaxStatusText
 * and report not ok.
 */
#include "amt-toolkit/ToolkitStatus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using amt::ToolkitStatus;

// 56 characters, too long for every case that uses it, so the name has to be cut.
const std::string kLongName = "AVeryLongClipNameForTheEveningNews_Monday_Take_12V01.mxf";

// A failure about a file keeps its cause whole: the middle of the name gives way, also when a
// suffix comes later.
TEST(ToolkitStatusTest, LongFileNamesGiveWayToTheCause) {
    // Each expected text is traced by hand. The long-name case comes to 63 characters: 13 for
    // "cannot write ", then 16, 3 for "...", then 15 and 16. With the suffix, 15 more characters
    // are needed, so the name keeps only 8 + 8. The last two cases also reach 63: 12 + 5 + 2 + 44,
    // and 48 + 15.
    const struct {
        const char* what;
        ToolkitStatus status;
        std::string expected;
    } cases[] = {
        {"fits", ToolkitStatus::fileFailure(amt::kFileError, "", "ClipV01.mxf", " exists already"),
         "ClipV01.mxf exists already"},
        {"long name",
         ToolkitStatus::fileFailure(amt::kEncoderError, "cannot write ", kLongName,
                                    ": File too large"),
         "cannot write AVeryLongClipNam..._Take_12V01.mxf: File too large"},
        {"long name and a suffix",
         ToolkitStatus::fileFailure(amt::kEncoderError, "cannot write ", kLongName,
                                    ": File too large")
             .withSuffix("; files removed"),
         "cannot write AVeryLon...2V01.mxf: File too large; files removed"},
        {"a suffix that fits",
         ToolkitStatus::fileFailure(amt::kBadSample, "nothing written to ", "ClipV01.mxf", "")
             .withSuffix("; files removed"),
         "nothing written to ClipV01.mxf; files removed"},
        // Even the shortest name leaves no room: the end is cut as for other texts.
        {"a cause longer than the field",
         ToolkitStatus::fileFailure(amt::kFileError, "cannot name ", kLongName,
                                    ": " + std::string(60, 'x')),
         "cannot name A...f: " + std::string(44, 'x')},
        {"a text without a file",
         ToolkitStatus::failure(amt::kBadArgument, "%s", std::string(60, 'y').c_str())
             .withSuffix("; files removed"),
         std::string(48, 'y') + "; files removed"},
    };
    // SCOPED_TRACE puts the case's label on any failure inside the loop, so a mismatch names its
    // row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.status.text(), c.expected);
        EXPECT_LE(c.status.text().size(), amt::kMaxStatusText);
        EXPECT_FALSE(c.status.ok());
    }
}

}  // namespace
