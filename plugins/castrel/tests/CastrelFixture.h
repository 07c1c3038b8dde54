#pragma once

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "castrel/CastrelNode.h"
#include "driver/HostTest.h"
#include "driver/PluginDriver.h"
#include "host/Config.h"
#include "host/SequentialOutputNode.h"
#include "standin/StandinHost.h"

// A frame the host hands to the export node.
class TestFrame : public IBuffer {
public:
    // The image always has three components per pixel; flags is handed to standin::make_image
    // unchanged.
    TestFrame(int width, int height, unsigned flags = 0x800)
        : image_(standin::make_image(width, height, 3, flags)) {}
    _image_str* get_image() override { return image_.get(); }
    // A picture that changes from frame to frame.
    void paint(int frame) {
        _image_str* image = image_.get();
        for (int row = 0; row < image->height; ++row) {
            for (int x = 0; x < image->width; ++x) {
                uint16_t* p = standin::pixel(image, x, row);
                // Each value is masked to 16 bits, so it wraps instead of overflowing uint16_t.
                // For x = 1 and frame = 1 the first component is 97 + 4099 = 4196. Channels 0 and
                // 2 shift with the frame number, so consecutive frames differ, while channel 1
                // depends only on the row.
                p[0] = uint16_t((x * 97 + frame * 4099) & 0xFFFF);
                p[1] = uint16_t((row * 131) & 0xFFFF);
                p[2] = uint16_t(((x + row) * 53 + frame * 1000) & 0xFFFF);
            }
        }
    }

private:
    standin::Image image_;
};

// Loads "Castrel.node" over the stand-in host, with a channel of the test's own and Mordane
// loading the toolkit stand-in.
class CastrelTest : public StandinHostTest {
protected:
    void SetUp() override {
        StandinHostTest::SetUp();
        // The pid suffix gives each test process its own channel name, such as CastrelTest4242, so
        // test processes running at the same time never share one; setenv with 1 replaces any
        // value already there.
        channel_ = "CastrelTest" + std::to_string(getpid());
        setenv("MORDANE_TEST_CHANNEL", channel_.c_str(), 1);
        // A failed ASSERT_TRUE returns from SetUp at once, so the toolkit key below is never set
        // and gtest skips the test body.
        ASSERT_TRUE(driver_.open(CASTREL_NODE_PATH)) << driver_.error();
        qvrv_set_key("QV_AMT_BIN_PATH", AMT_TOOLKIT_DIR);
    }

    void TearDown() override {
        // Nodes are deleted first, while the channel variable and everything the base class set up
        // are still in place.
        nodes_.clear();
        unsetenv("MORDANE_TEST_CHANNEL");
        StandinHostTest::TearDown();
    }

    SequentialOutputNode* make_node() {
        // The node is stored before the cast, so TearDown deletes it even when dynamic_cast yields
        // nullptr because it is not a SequentialOutputNode.
        FXNode* node = driver_.create();
        nodes_.emplace_back(node);
        return dynamic_cast<SequentialOutputNode*>(node);
    }

    // Chooses a row and ticks audio channels as the user does.
    static void choose(FXNode* node, int row, const std::vector<int>& channels = {}) {
        // Each listed channel is set to 1 through its own audioChanN parameter; an empty list
        // leaves every channel as it was.
        standin::change(node, "codec", row, 3);
        for (int channel : channels) {
            standin::change(node, "audioChan" + std::to_string(channel), 1, 3);
        }
    }

    std::string output(const std::string& clip) const { return home_.path() + "/" + clip; }

    static bool has_message(const std::string& text) {
        for (const standin::Message& message : standin::messages()) {
            if (message.text == text) {
                return true;
            }
        }
        return false;
    }

    // Everything but the debug lines, which are not shown unless debug output is on.
    static std::string all_messages() {
        std::string text;
        for (const standin::Message& message : standin::messages()) {
            if (message.level != standin::Level::debug) {
                text += message.text + "\n";
            }
        }
        return text;
    }

    // Mordane processes this test process started and has not reaped.
    static std::vector<pid_t> encoder_children() {
        std::vector<pid_t> children;
        // If /proc cannot be opened, the loop condition is null straight away and an empty list is
        // returned.
        DIR* proc = opendir("/proc");
        while (dirent* entry = proc ? readdir(proc) : nullptr) {
            // Entries that are not numbers, such as self, give atoi 0 and are skipped.
            const pid_t pid = pid_t(std::atoi(entry->d_name));
            if (pid <= 0) {
                continue;
            }
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            // The last ')' ends the command name even when the name itself contains parentheses;
            // the state and the parent pid are the two fields after it.
            const size_t close = line.rfind(')');
            if (close == std::string::npos || line.find("(mordane)") == std::string::npos) {
                continue;
            }
            char state = 0;
            long parent = 0;
            // The state is read but not filtered, so exited children still waiting to be reaped,
            // with state Z, are listed too.
            if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2 &&
                parent == getpid()) {
                children.push_back(pid);
            }
        }
        if (proc) {
            closedir(proc);
        }
        return children;
    }

    static char process_state(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        // Returns the character two past ')', skipping the space, such as 'R' or 'Z'; it returns 0
        // when the stat file is missing or the line is too short.
        return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
    }

    struct NodeDeleter {
        void operator()(FXNode* node) const { delete node; }
    };

    NodePluginDriver driver_;
    std::string channel_;
    // Owns every node from make_node; NodeDeleter deletes each one through its FXNode pointer.
    std::vector<std::unique_ptr<FXNode, NodeDeleter>> nodes_;
};
