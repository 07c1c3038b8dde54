/*
 * Tests the Vantry reframing node against the standin host. Each test builds a node with create()
 * or reframing(), drives its controls with set() and standin::change(), then checks control
 * values, the node's size and aspect, and what reached the host: base notifications, invalidated
 * ranges, overlay update requests, messages and file browser calls. clear_node_records empties
 * those records between steps, so each check sees only the calls made after it. describe turns
 * each recorded creation step into one line, so the whole control layout can be compared as a list
 * of strings.
 */
#include "vantry/tests/VantryFixture.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "host/ColorLut.h"

namespace {

// Option, numeric and text steps cast the widget to their own control class to reach fields the
// base widget lacks, so a step's kind must match the widget it carries. A numeric step prints
// value, range, step and flag, for example "numeric fmtWidth 'Width' 1920 [1, 16384] 1 false".
std::string describe(const standin::ControlStep& step) {
    std::ostringstream text;
    switch (step.step) {
        case standin::Step::label:
            text << "label " << step.text;
            break;
        case standin::Step::option: {
            auto* option = static_cast<COption*>(step.widget);
            text << "option " << option->get_name() << " '" << option->get_format() << "' '"
                 << option->get_options() << "' " << option->index;
            break;
        }
        case standin::Step::numeric: {
            auto* numeric = static_cast<CNumeric*>(step.widget);
            text << "numeric " << numeric->get_name() << " '" << numeric->get_label() << "' "
                 << numeric->value << " [" << numeric->minimum << ", " << numeric->maximum << "] "
                 << numeric->step << (numeric->flag ? " true" : " false");
            break;
        }
        case standin::Step::text: {
            auto* text_control = static_cast<CText*>(step.widget);
            text << "text " << text_control->get_name() << " '" << text_control->get_label()
                 << "' '" << text_control->get_hint() << "'";
            break;
        }
        case standin::Step::boolean:
            text << "boolean " << step.widget->get_name();
            break;
        case standin::Step::action:
            text << "action " << step.widget->get_name() << " '" << step.widget->get_label() << "'";
            break;
        case standin::Step::next_row:
            text << "row";
            break;
        case standin::Step::add_group:
            text << "group " << step.text;
            break;
        case standin::Step::leave_group:
            text << "end group";
            break;
    }
    return text.str();
}

// The node made through create() is the only one in the registered list; the load_v2 (RegV record)
// and load_v3 (DbDataset) nodes must not join it.
TEST_F(VantryTest, EntryPointsIdentifyAndMakeNodes) {
    const NodePluginDriver::Info info = driver_.info();
    EXPECT_EQ(info.uuid, "00000000-0000-0000-0000-000000000002");
    EXPECT_EQ(info.bytes_written, 37u);
    EXPECT_EQ(info.display_name, "Vantry");

    FXNode* created = create();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(standin::registered_nodes(), std::vector<FXNode*>{created});
    EXPECT_STREQ(created->node_type_id, "00000000-0000-0000-0000-000000000002");
    EXPECT_STREQ(created->get_name(), "Vantry");
    EXPECT_STREQ(created->get_display_name(), "Vantry");
    EXPECT_EQ(created->get_node_kind(), 6);
    int a = 0;
    int b = 0;
    created->get_input_info(a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);

    // Restored nodes take the saved control values and stay unregistered.
    RegV record;
    record.set_string("cropLeft", "12");
    DbDataset dataset;
    dataset.set_string("scaleFilter", "5");
    FXNode* from_record = keep(driver_.load_v2(&record));
    FXNode* from_dataset = keep(driver_.load_v3(&dataset));
    ASSERT_NE(from_record, nullptr);
    ASSERT_NE(from_dataset, nullptr);
    EXPECT_EQ(value(from_record, "cropLeft"), 12);
    EXPECT_EQ(index(from_dataset, "scaleFilter"), 5);
    EXPECT_EQ(standin::registered_nodes(), std::vector<FXNode*>{created});
}

// The layout is compared as a whole, so adding, moving or renaming a control, or changing a
// default, range or step, must be mirrored in expected. The defaults describe a node with no
// input: crop and blanking span 1920 x 1080, scale is index 2 (fit-X) and the filter is index 3.
TEST_F(VantryTest, ControlsInCreationOrder) {
    FXNode* node = create();
    std::vector<std::string> steps;
    for (const standin::ControlStep& step : standin::control_steps(node)) {
        steps.push_back(describe(step));
    }
    const std::vector<std::string> expected = {
        "label Select format:",
        "option fmt 'Format: %s' '2K-Film,1K-Film,HD,PAL,PAL Letterbox,PAL Anamorphic,NTSC,NTSC "
        "Letterbox,NTSC Anamorphic,Custom' 0",
        "text fmtName '' 'format_name'",
        "numeric fmtWidth 'Width' 1920 [1, 16384] 1 false",
        "numeric fmtHeight 'Height' 1080 [1, 16384] 1 false",
        "row",
        "option fmtAspect 'Aspect %s' '1:1,4:3,16:9,Custom' 0",
        "numeric fmtAspectScale 'Scale' 1 [0.1, 4] 0.0001 false",
        "action Add format ''",
        "action Delete format ''",
        "row",
        "label Scale",
        "option scale '%s' 'No scaling, Scale Uniform, Scale fit-X, Scale fit-Y, Scale to fit, "
        "Custom' 2",
        "numeric scaleX 'Scale X' 100 [0.001, 3200] 0.0001 true",
        "numeric scaleY 'Scale Y' 100 [0.001, 3200] 0.0001 true",
        "option scaleFilter 'Filter: %s' "
        "'Cubic,Sinc,Lanczos,Triangle,Box,Gaussian,Mitchell,Quadric,B-Spline' 3",
        "row",
        "label Crop Input",
        "group Crop Input",
        "numeric cropLeft 'Left' 0 [0, 16383] 1 true",
        "numeric cropBottom 'Bottom' 0 [0, 16383] 1 true",
        "numeric cropWidth 'Width' 1920 [1, 16384] 1 true",
        "numeric cropHeight 'Height' 1080 [1, 16384] 1 true",
        "end group",
        "row",
        "label Blanking",
        "group Blanking",
        "numeric blankingLeft 'Left' 0 [0, 16383] 1 true",
        "numeric blankingBottom 'Bottom' 0 [0, 16383] 1 true",
        "numeric blankingWidth 'Width' 1920 [1, 16384] 1 true",
        "numeric blankingHeight 'Height' 1080 [1, 16384] 1 true",
        "end group",
        "row",
        "label Output LUT",
        "option lut '%s' 'None, Log. to Lin., Custom' 0",
        "text lutFilename '' ''",
        "action Load ''",
    };
    EXPECT_EQ(steps, expected);

    // The file name control starts disabled, while lut and Load are enabled as long as
    // qv3DLut::Supported is true.
    CNumeric* aspect_scale = standin::numeric(node, "fmtAspectScale");
    EXPECT_EQ(aspect_scale->flags, 0x80000u);
    EXPECT_EQ(aspect_scale->extra_setting, 1.0);
    CWidget* file_name = standin::control(node, "lutFilename");
    EXPECT_FALSE(file_name->is_enabled());
    EXPECT_EQ(file_name->flags, 0x400000u);
    EXPECT_TRUE(standin::control(node, "lut")->is_enabled());
    EXPECT_TRUE(standin::control(node, "Load")->is_enabled());
}

TEST_F(VantryTest, LutControlsAreDisabledWithoutHostLuts) {
    // LUT support is read while the node is built. It is switched off only around create() and
    // restored at once for later tests, yet the node keeps its LUT controls disabled.
    qv3DLut::Supported = false;
    FXNode* node = create();
    qv3DLut::Supported = true;
    EXPECT_FALSE(standin::control(node, "lut")->is_enabled());
    EXPECT_FALSE(standin::control(node, "Load")->is_enabled());
}

// Crop limits follow the input and blanking limits follow the output. An edge ranges up to size -
// 1 (1919) and a width from 1 to the full size. The scale maximum is 65535 over the input size in
// percent: 65535 / 1920 * 100 ≈ 3413.3.
TEST_F(VantryTest, LimitsFollowTheInputAndTheOutput) {
    FXNode* node = reframing(1920, 1080, 720, 576);
    struct Case {
        const char* name;
        double minimum, maximum, step, default_value;
    } cases[] = {
        {"cropLeft", 0, 1919, 1, 0},
        {"cropBottom", 0, 1079, 1, 0},
        {"cropWidth", 1, 1920, 1, 1920},
        {"cropHeight", 1, 1080, 1, 1080},
        {"scaleX", 0.001, 65535.0 / 1920 * 100, 0.001, 100},
        {"scaleY", 0.001, 65535.0 / 1080 * 100, 0.001, 100},
        {"blankingLeft", 0, 719, 1, 0},
        {"blankingBottom", 0, 575, 1, 0},
        {"blankingWidth", 1, 720, 1, 720},
        {"blankingHeight", 1, 576, 1, 576},
    };
    for (const Case& c : cases) {
        CNumeric* control = standin::numeric(node, c.name);
        EXPECT_EQ(control->minimum, c.minimum) << c.name;
        EXPECT_DOUBLE_EQ(control->maximum, c.maximum) << c.name;
        EXPECT_EQ(control->step, c.step) << c.name;
        EXPECT_EQ(control->default_value, c.default_value) << c.name;
    }
    // Small pictures may still be scaled to 100 %.
    standin::connect_input(node, 0, source(65536, 65536));
    // 65535 / 65536 * 100 would be about 99.998, but the maximum is held at 100.
    EXPECT_EQ(standin::numeric(node, "scaleX")->maximum, 100);
}

// cropLeft is moved to 5 first, so connecting a 1280-wide input changes two controls: left goes
// back to 0 and width drops from 1920 to 1280. Bottom and height are already 0 and 1080, so they
// are not reported.
TEST_F(VantryTest, ConnectingAnInputCropsToTheWholeInput) {
    FXNode* node = create();
    set(node, "cropLeft", 5);
    standin::clear_node_records(node);
    standin::connect_input(node, 0, source(1280, 1080));
    // Only the controls that changed are reported, with kind 8.
    std::vector<std::string> reported;
    for (const standin::Notification& n : standin::base_notifications(node)) {
        EXPECT_EQ(n.kind, 8);
        EXPECT_EQ(n.value, 0);
        reported.push_back(n.control->get_name());
    }
    EXPECT_EQ(reported, (std::vector<std::string>{"cropLeft", "cropWidth"}));
    EXPECT_EQ(value(node, "cropWidth"), 1280);
    EXPECT_EQ(standin::overlay_update_requests(node), 1);

    standin::clear_node_records(node);
    // Connecting the same input again changes no control but still requests one overlay update.
    standin::connect_input(node, 0, source(1280, 1080));
    EXPECT_TRUE(standin::base_notifications(node).empty());
    EXPECT_EQ(standin::overlay_update_requests(node), 1);
}

// Each case sets the partner, then commits (kind 3) a new edge. The partner is adjusted so that
// edge plus extent stays inside the picture, and only the changed control is reported. cropLeft
// 100 with width 1920 in 1920 leaves width 1820. With width 1000 it already fits, so width stays.
// blankingHeight 406 with bottom 200 in 576 pulls bottom to 576 - 406 = 170.
TEST_F(VantryTest, WindowEdgesStayInsideThePicture) {
    struct Case {
        const char* changed;
        double to;
        const char* partner;
        double partner_before;
        double partner_after;
    } cases[] = {
        {"cropLeft", 100, "cropWidth", 1920, 1820},
        {"cropWidth", 1920, "cropLeft", 100, 0},
        {"cropLeft", 100, "cropWidth", 1000, 1000},
        {"cropBottom", 80, "cropHeight", 1080, 1000},
        {"cropHeight", 1000, "cropBottom", 200, 80},
        {"blankingLeft", 20, "blankingWidth", 720, 700},
        {"blankingWidth", 720, "blankingLeft", 20, 0},
        {"blankingBottom", 85, "blankingHeight", 576, 491},
        {"blankingHeight", 406, "blankingBottom", 200, 170},
    };
    for (const Case& c : cases) {
        FXNode* node = reframing(1920, 1080, 720, 576);
        set(node, c.partner, c.partner_before);
        standin::clear_node_records(node);
        EXPECT_TRUE(standin::change(node, c.changed, c.to, 3)) << c.changed;
        EXPECT_EQ(value(node, c.partner), c.partner_after) << c.changed;
        ASSERT_EQ(standin::base_notifications(node).size(), 1u) << c.changed;
        EXPECT_STREQ(standin::base_notifications(node)[0].control->get_name(), c.changed);
    }
    // Before any input the crop refers to a picture of the node's size.
    FXNode* unconnected = create();
    standin::change(unconnected, "cropLeft", 100, 3);
    // The unconnected node is 1920 wide by default, so 1920 - 100 = 1820.
    EXPECT_EQ(value(unconnected, "cropWidth"), 1820);
}

// Kind 1 changes reach the base as one kind 1 notification each, with nothing invalidated and none
// of the node's own reactions run.
TEST_F(VantryTest, KindOneReachesOnlyTheBase) {
    FXNode* node = reframing(1920, 1080, 720, 576);
    standin::change(node, "scale", 3, 3);
    const double scale_x = value(node, "scaleX");
    struct Case {
        const char* control;
        double value;
    } cases[] = {{"fmt", 3},         {"scale", 0},      {"cropLeft", 1900},
                 {"scaleFilter", 1}, {"fmtWidth", 100}, {"lut", 1}};
    for (const Case& c : cases) {
        standin::clear_node_records(node);
        EXPECT_TRUE(standin::change(node, c.control, c.value, 1));
        ASSERT_EQ(standin::base_notifications(node).size(), 1u) << c.control;
        EXPECT_STREQ(standin::base_notifications(node)[0].control->get_name(), c.control);
        EXPECT_EQ(standin::base_notifications(node)[0].kind, 1);
        EXPECT_TRUE(standin::invalidated_ranges(node).empty()) << c.control;
    }
    // scaleX keeps the fit-Y value set above. cropWidth keeps fit-Y's 1350 although cropLeft went
    // to 1900. fmtName stays empty after fmt 3, and the width stays 720 after fmtWidth 100.
    EXPECT_EQ(value(node, "scaleX"), scale_x);
    EXPECT_EQ(value(node, "cropWidth"), 1350);
    EXPECT_EQ(shown_text(node, "fmtName"), "");
    int width = 0;
    int height = 0;
    node->get_size(width, height);
    EXPECT_EQ(width, 720);

    standin::clear_node_records(node);
    // Load with kind 1 neither notifies the base nor opens the file browser.
    EXPECT_TRUE(standin::change(node, "Load", 0, 1));
    EXPECT_TRUE(standin::base_notifications(node).empty());
    EXPECT_TRUE(standin::file_browser_calls().empty());
}

TEST_F(VantryTest, SizeControlsActOnlyWhenCommitted) {
    FXNode* node = reframing(1920, 1080, 720, 576);
    set(node, "blankingBottom", 85);
    // A kind 2 report of a new width leaves the node's size alone; only kind 3 commits it.
    standin::change(node, "fmtWidth", 1024, 2);
    int width = 0;
    int height = 0;
    node->get_size(width, height);
    EXPECT_EQ(width, 720);

    // A committed report of the current size changes nothing.
    set(node, "fmtWidth", 720);
    // Committing height 576 matches the current 720 x 576, so the blanking keeps its bottom of 85.
    standin::change(node, "fmtHeight", 576, 3);
    EXPECT_EQ(value(node, "blankingBottom"), 85);

    // Committing 1024 resizes the node to 1024 x 576 and resets the blanking to the whole new
    // output.
    standin::change(node, "fmtWidth", 1024, 3);
    node->get_size(width, height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 576);
    EXPECT_EQ(value(node, "blankingBottom"), 0);
    EXPECT_EQ(value(node, "blankingWidth"), 1024);
    // The scale mode (fit-X) is applied again for the new width.
    EXPECT_DOUBLE_EQ(value(node, "scaleX"), 1024.0 / 1920 * 100);
}

// A committed size the controls would not allow is refused with a message,
// and the control shows the size the node keeps.
TEST_F(VantryTest, SizesOutsideTheControlsAreRefused) {
    // Each wrong value is committed to both size controls: not a number, zero, negative, a
    // fraction below 1, far above the range, and one above 16384. The size stays 720 x 576 and the
    // controls show it again. Width and then Height each give a message, and the base hears
    // nothing. The last commit shows that 16384 itself is accepted.
    FXNode* node = reframing(1920, 1080, 720, 576);
    for (const double wrong : {std::nan(""), 0.0, -5.0, 0.5, 1e12, 16385.0}) {
        SCOPED_TRACE(wrong);
        standin::clear_messages();
        standin::clear_node_records(node);
        standin::change(node, "fmtWidth", wrong, 3);
        standin::change(node, "fmtHeight", wrong, 3);
        int width = 0;
        int height = 0;
        node->get_size(width, height);
        EXPECT_EQ(width, 720);
        EXPECT_EQ(height, 576);
        EXPECT_EQ(value(node, "fmtWidth"), 720);
        EXPECT_EQ(value(node, "fmtHeight"), 576);
        const auto messages = standin::messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].level, standin::Level::error);
        EXPECT_EQ(messages[0].text.rfind("Vantry: Width ", 0), 0u) << messages[0].text;
        EXPECT_EQ(messages[1].text.rfind("Vantry: Height ", 0), 0u) << messages[1].text;
        EXPECT_TRUE(standin::base_notifications(node).empty());
    }
    standin::change(node, "fmtWidth", 16384, 3);
    int width = 0;
    int height = 0;
    node->get_size(width, height);
    EXPECT_EQ(width, 16384);
}

TEST_F(VantryTest, AspectControls) {
    FXNode* node = reframing(1920, 1080, 720, 576);
    set(node, "fmtAspectScale", 1.5);
    // Entry 1 (4:3) gives 1.33333. Entry 3 (Custom) takes 1.5 from fmtAspectScale, and the node
    // reports it negated as -1.5.
    standin::change(node, "fmtAspect", 1, 3);
    EXPECT_DOUBLE_EQ(node->get_aspect(), 1.33333);
    // The entry whose value is 0 takes the pixel aspect from the scale control.
    standin::change(node, "fmtAspect", 3, 3);
    EXPECT_DOUBLE_EQ(node->get_aspect(), -1.5);
    EXPECT_EQ(standin::aspect_syncs().back().aspect, 1.5);

    // A kind 2 change leaves the aspect at -1.5. Only the kind 3 commit makes it -2.0, and that is
    // synced together with the 720 width.
    standin::change(node, "fmtAspectScale", 2.0, 2);
    EXPECT_DOUBLE_EQ(node->get_aspect(), -1.5);
    standin::change(node, "fmtAspectScale", 2.0, 3);
    EXPECT_DOUBLE_EQ(node->get_aspect(), -2.0);
    EXPECT_EQ(standin::aspect_syncs().back().aspect, -2.0);
    EXPECT_EQ(standin::aspect_syncs().back().width, 720);
}

// With scale mode 0 a filter change invalidates nothing. In fit-X mode (2) it invalidates the
// single range (-1, -1) without notifying the base.
TEST_F(VantryTest, FilterAndLutChangesInvalidateTheOutput) {
    FXNode* node = reframing(1920, 1080, 720, 576);
    standin::change(node, "scale", 0, 3);
    standin::clear_node_records(node);
    EXPECT_TRUE(standin::change(node, "scaleFilter", 4, 3));
    EXPECT_TRUE(standin::invalidated_ranges(node).empty());
    standin::change(node, "scale", 2, 3);
    standin::clear_node_records(node);
    standin::change(node, "scaleFilter", 4, 3);
    EXPECT_EQ(standin::invalidated_ranges(node), (std::vector<std::pair<int, int>>{{-1, -1}}));
    EXPECT_TRUE(standin::base_notifications(node).empty());

    // The overlay is refreshed for LUT changes only while the node is edited.
    standin::clear_node_records(node);
    standin::change(node, "lut", 1, 3);
    EXPECT_EQ(standin::overlay_update_requests(node), 0);
    // After context_select the node counts as edited, so a LUT change requests one overlay update
    // and invalidates one range.
    node->context_select();
    standin::clear_node_records(node);
    standin::change(node, "lut", 0, 3);
    EXPECT_EQ(standin::overlay_update_requests(node), 1);
    EXPECT_EQ(standin::invalidated_ranges(node).size(), 1u);
}

TEST_F(VantryTest, LoadPicksALutFileAndSwitchesToCustom) {
    FXNode* node = create();
    standin::set_file_browser_choice("/clips/show.cube");
    // A committed Load opens the browser once, aimed at the lutFilename control with the host's
    // LUT extensions. The chosen path fills that control, and lut switches to index 2, Custom.
    EXPECT_TRUE(standin::change(node, "Load", 0, 3));
    const auto calls = standin::file_browser_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].title, "Load Lookup Table");
    EXPECT_EQ(calls[0].target, standin::text(node, "lutFilename"));
    EXPECT_TRUE(calls[0].flag);
    EXPECT_EQ(calls[0].extensions, qv3DLut::LutExtensions());
    EXPECT_EQ(shown_text(node, "lutFilename"), "/clips/show.cube");
    EXPECT_EQ(index(node, "lut"), 2);
}

TEST_F(VantryTest, SetupPlacesTheLutFileControls) {
    FXNode* node = create();
    // setup_controls widens lutFilename to 252 and places Load right after it, 60 wide and on the
    // same row.
    ASSERT_TRUE(node->setup_controls(nullptr, 0));
    CWidget* file = standin::control(node, "lutFilename");
    CWidget* load = standin::control(node, "Load");
    // The base laid the text out 120 wide; two default widths with spacing
    // are 2 x (120 + 6).
    const int left = file->rect.left;
    EXPECT_EQ(file->rect.right, left + 252);
    EXPECT_EQ(load->rect.left, left + 252);
    EXPECT_EQ(load->rect.right, left + 252 + 60);
    EXPECT_EQ(load->rect.top, file->rect.top);
    EXPECT_EQ(load->rect.bottom, file->rect.bottom);
}

TEST_F(VantryTest, OutputChangesResetTheBlankingAndTheScale) {
    FXNode* node = reframing(1920, 1080, 720, 576);
    set(node, "blankingBottom", 85);
    standin::clear_node_records(node);
    // Reporting the current 720 x 576 output changes nothing and requests no overlay update.
    standin::change_output_size(node, 720, 576);
    EXPECT_EQ(value(node, "blankingBottom"), 85);
    EXPECT_EQ(standin::overlay_update_requests(node), 0);

    // A 1024 x 778 output sets the format controls and resets the blanking to the whole output,
    // with left limited to 1023. fit-X is recomputed as 1024 / 1920 * 100 ≈ 53.33.
    standin::change_output_size(node, 1024, 778);
    EXPECT_EQ(value(node, "fmtWidth"), 1024);
    EXPECT_EQ(value(node, "fmtHeight"), 778);
    EXPECT_EQ(value(node, "blankingBottom"), 0);
    EXPECT_EQ(value(node, "blankingHeight"), 778);
    EXPECT_EQ(standin::numeric(node, "blankingLeft")->maximum, 1023);
    EXPECT_DOUBLE_EQ(value(node, "scaleX"), 1024.0 / 1920 * 100);
    EXPECT_EQ(standin::overlay_update_requests(node), 1);
}

}  // namespace
