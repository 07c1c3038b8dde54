/*
 * Checks that binding the toolkit is all or nothing. Each failing directory leaves it unloaded
 * with a reason, and a later good directory still binds it. ToolkitRecording logs every toolkit
 * call as a line and can be scripted to fail one, so each case compares the calls made.
 */
#include "mordane/AmtToolkit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder-channel/tests/support/ChannelTestEnvironment.h"
#include "mordane/tests/support/ToolkitRecording.h"

namespace {

using Calls = std::vector<std::string>;

struct BindingCase {
    const char* what;
    std::string directory;
    std::string script;
    Calls calls;
    std::string reason;  // how the reason begins
};

TEST(AmtToolkitTest, AFailedBindingLeavesItUnloadedAndALaterOneTriesAgain) {
    ChannelTestEnvironment environment;
    ToolkitRecording recording(environment.Directory());
    AmtToolkit toolkit;
    const BindingCase cases[] = {
        {"no directory", "", "", {}, "no toolkit directory"},
        {"no library", environment.PathOf("nowhere"), "", {}, environment.PathOf("nowhere/")},
        {"an entry point missing",
         INCOMPLETE_TOOLKIT_DIR,
         "",
         {},
         "the toolkit has no entry point CreateMobIDs"},
        {"plug-ins refused",
         RECORDING_TOOLKIT_DIR,
         "LoadAmtPlugins 3\n",
         {"LoadAmtPlugins -> 3"},
         "LoadAmtPlugins gave 3"},
    };
    for (const BindingCase& c : cases) {
        SCOPED_TRACE(c.what);
        recording.Script(c.script);
        // One toolkit object serves every case, so each failure must leave it able to try again.
        EXPECT_FALSE(toolkit.load_amt_dll(c.directory));
        EXPECT_FALSE(toolkit.loaded());
        EXPECT_EQ(recording.Take(), c.calls);
        // Only the start of the reason is compared, since the "no library" text goes on past the
        // path.
        EXPECT_EQ(toolkit.load_error().substr(0, c.reason.size()), c.reason);
    }
    recording.Script("");
    EXPECT_TRUE(toolkit.load_amt_dll(RECORDING_TOOLKIT_DIR));
    // Once loaded, a second bind returns true and calls nothing, even for a directory with no
    // library.
    EXPECT_TRUE(toolkit.load_amt_dll(environment.PathOf("nowhere")));
    EXPECT_TRUE(toolkit.loaded());
    EXPECT_EQ(recording.Take(), Calls{"LoadAmtPlugins -> 0"});

    toolkit.unload_plugins();
    // The second unload finds nothing loaded, so only one UnloadAmtPlugins is recorded.
    toolkit.unload_plugins();
    EXPECT_FALSE(toolkit.loaded());
    EXPECT_EQ(recording.Take(), Calls{"UnloadAmtPlugins"});
}

}  // namespace
