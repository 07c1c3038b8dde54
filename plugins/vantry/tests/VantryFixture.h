/*
 * Provides the gtest fixture for the node tests. Each test opens the built plugin through
 * NodePluginDriver over a freshly set-up host. The fixture owns the nodes it creates and the
 * host-side source nodes wired into their inputs. Helpers read and set controls by their names and
 * read or write the formats file under the host's home directory.
 */
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/HostTest.h"
#include "driver/PluginDriver.h"
#include "host/FXNode.h"
#include "standin/StandinHost.h"

// Loads Vantry.node for each test, over a stand-in host rooted in a fresh directory.
class VantryTest : public StandinHostTest {
protected:
    void SetUp() override {
        StandinHostTest::SetUp();
        // A failed base set-up stops here, so the plugin is never opened over a broken host.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(driver_.open(VANTRY_NODE_PATH)) << driver_.error();
    }

    void TearDown() override {
        // Nodes are released before their sources, and both before the base tears down the host,
        // so no node outlives the sources wired to its inputs.
        nodes_.clear();
        sources_.clear();
        StandinHostTest::TearDown();
    }

    // nodes_ owns each created node until destroy_nodes or TearDown.
    FXNode* create() { return keep(driver_.create()); }
    FXNode* keep(FXNode* node) {
        nodes_.emplace_back(node);
        return node;
    }
    // Deleting every node at once lets a test begin a later session with a fresh node.
    void destroy_nodes() { nodes_.clear(); }

    // A host node standing for the picture on an input.
    FXNode* source(int width, int height, double aspect = 1.0, unsigned flags = 0) {
        sources_.push_back(std::make_unique<FXNode>());
        FXNode* node = sources_.back().get();
        node->set_size(width, height);
        node->set_aspect(aspect);
        node->set_flags(0, flags);
        return node;
    }

    // A node with an input of in_width x in_height and an output of out_width x out_height.
    FXNode* reframing(int in_width, int in_height, int out_width, int out_height) {
        FXNode* node = create();
        standin::change_output_size(node, out_width, out_height);
        standin::connect_input(node, 0, source(in_width, in_height));
        return node;
    }

    static double value(FXNode* node, const std::string& name) {
        CNumeric* control = standin::numeric(node, name);
        // A missing control fails the test but still yields -1, so the test carries on. The index
        // and text readers below do the same with -1 and an empty string.
        EXPECT_NE(control, nullptr) << name;
        return control ? control->value : -1.0;
    }
    static int index(FXNode* node, const std::string& name) {
        COption* control = standin::option(node, name);
        EXPECT_NE(control, nullptr) << name;
        return control ? control->index : -1;
    }
    static std::string shown_text(FXNode* node, const std::string& name) {
        CText* control = standin::text(node, name);
        EXPECT_NE(control, nullptr) << name;
        return control ? control->get_text(0) : "";
    }
    static std::vector<std::string> items(FXNode* node, const std::string& name) {
        COption* control = standin::option(node, name);
        // Unlike the other readers, a missing control here is not a failure; it gives an empty
        // list.
        return control ? control->get_items() : std::vector<std::string>{};
    }
    static void set(FXNode* node, const std::string& name, double number) {
        // Assigns the control directly instead of going through standin::change as the change
        // helpers do.
        if (CNumeric* control = standin::numeric(node, name)) {
            *control = number;
        }
    }

    std::string formats_file() const { return home_.path() + "/Settings/VantryFormats.cfg"; }
    void write_formats_file(const std::string& text) const {
        // Settings is created first, since the home directory starts empty.
        std::filesystem::create_directories(home_.path() + "/Settings");
        std::ofstream(formats_file()) << text;
    }
    std::string read_formats_file() const {
        std::ifstream file(formats_file());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    NodePluginDriver driver_;
    std::vector<std::unique_ptr<FXNode>> sources_;
    std::vector<std::unique_ptr<FXNode>> nodes_;
};
