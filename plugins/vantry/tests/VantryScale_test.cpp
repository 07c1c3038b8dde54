/*
 * Tests how the scale mode sets scaleX, scaleY and the crop window for a given input and output,
 * and how a mode is recognised back from typed factors. Factors are percentages, and crop values
 * are input pixels. expect_scale compares the factors within double tolerance and the crop
 * controls exactly.
 */
#include "vantry/tests/VantryFixture.h"

namespace {

struct Expected {
    double scale_x;
    double scale_y;
    double crop_left;
    double crop_bottom;
    double crop_width;
    double crop_height;
};

void expect_scale(FXNode* node, const Expected& e, const std::string& what) {
    auto value = [node](const char* name) { return standin::numeric(node, name)->value; };
    EXPECT_DOUBLE_EQ(value("scaleX"), e.scale_x) << what;
    EXPECT_DOUBLE_EQ(value("scaleY"), e.scale_y) << what;
    EXPECT_EQ(value("cropLeft"), e.crop_left) << what;
    EXPECT_EQ(value("cropBottom"), e.crop_bottom) << what;
    EXPECT_EQ(value("cropWidth"), e.crop_width) << what;
    EXPECT_EQ(value("cropHeight"), e.crop_height) << what;
}

// For HD on PAL, fit_x is 37.5 and fit_y ≈ 53.33. Uniform (1) takes the smaller, fit_x, while
// modes 4 and 5 give each axis its own fit. In fit-Y the crop keeps 720 / fit_y * 100 = 1350 input
// columns.
TEST_F(VantryTest, ScaleModesOfHdOnPal) {
    const double fit_x = 720.0 / 1920 * 100;
    const double fit_y = 576.0 / 1080 * 100;
    struct Case {
        int mode;
        Expected expected;
    } cases[] = {
        {0, {100, 100, 0, 0, 1920, 1080}},
        // 1024 x 1080 fits down but not across: 570 columns are cut, half on each side.
        {3, {fit_y, fit_y, 285, 0, 1350, 1080}},
        {2, {fit_x, fit_x, 0, 0, 1920, 1080}},
        {1, {fit_x, fit_x, 0, 0, 1920, 1080}},
        {4, {fit_x, fit_y, 0, 0, 1920, 1080}},
        {5, {fit_x, fit_y, 0, 0, 1920, 1080}},
    };
    for (const Case& c : cases) {
        FXNode* node = reframing(1920, 1080, 720, 576);
        standin::clear_node_records(node);
        EXPECT_TRUE(standin::change(node, "scale", c.mode, 3));
        expect_scale(node, c.expected, "mode " + std::to_string(c.mode));
        // Both scale controls are reported to the host, then the output is redone.
        const auto notifications = standin::base_notifications(node);
        ASSERT_EQ(notifications.size(), 2u);
        EXPECT_STREQ(notifications[0].control->get_name(), "scaleX");
        EXPECT_STREQ(notifications[1].control->get_name(), "scaleY");
        EXPECT_EQ(standin::invalidated_ranges(node).size(), 1u);
        EXPECT_EQ(standin::overlay_update_requests(node), 1);
    }
    // A picture taller than the output in fit-X is cut top and bottom.
    FXNode* node = reframing(720, 1000, 720, 576);
    standin::change(node, "scale", 2, 3);
    // At 100 % the 720 columns fit, but 1000 rows exceed 576. The 424 extra rows are cut, 212 from
    // the bottom.
    expect_scale(node, {100, 100, 0, 212, 720, 576}, "fit-X of 720 x 1000");
}

// In uniform mode a kind 2 change of scaleX copies 50 to scaleY. scaleY is reported first, as kind
// 2, then scaleX.
TEST_F(VantryTest, UniformScaleTiesTheFactors) {
    FXNode* node = reframing(1920, 1080, 720, 576);
    standin::change(node, "scale", 1, 3);
    standin::clear_node_records(node);
    standin::change(node, "scaleX", 50, 2);
    EXPECT_EQ(value(node, "scaleY"), 50);
    const auto notifications = standin::base_notifications(node);
    ASSERT_EQ(notifications.size(), 2u);
    EXPECT_STREQ(notifications[0].control->get_name(), "scaleY");
    EXPECT_EQ(notifications[0].kind, 2);
    EXPECT_EQ(notifications[0].value, 50);
    EXPECT_STREQ(notifications[1].control->get_name(), "scaleX");

    // Equal fit factors set the scale without tying the controls.
    FXNode* square = reframing(1920, 1080, 960, 540);
    standin::change(square, "scale", 1, 3);
    EXPECT_EQ(value(square, "scaleX"), 50);
    // With 960 x 540 both fits are 50, so scaleY stays 50 while scaleX moves to 70.
    standin::change(square, "scaleX", 70, 2);
    EXPECT_EQ(value(square, "scaleY"), 50);
}

// After scaleX is set and scaleY committed, the mode is matched. 100/100 gives none (0). Both at
// fit_x, 37.54 included, give fit-X (2), and both at fit_y give fit-Y (3). Other equal values give
// uniform (1), each axis at its own fit gives 4, and anything else Custom (5).
TEST_F(VantryTest, ScaleModeIsRecognisedFromTheFactors) {
    struct Case {
        double scale_x;
        double scale_y;
        int mode;
    } cases[] = {
        {100, 100, 0},     {37.5, 37.5, 2},
        {37.54, 37.54, 2}, {576.0 / 1080 * 100, 576.0 / 1080 * 100, 3},
        {50, 50, 1},       {37.5, 576.0 / 1080 * 100, 4},
        {37.5, 60, 5},
    };
    for (const Case& c : cases) {
        FXNode* node = reframing(1920, 1080, 720, 576);
        set(node, "scaleX", c.scale_x);
        standin::change(node, "scaleY", c.scale_y, 3);
        EXPECT_EQ(index(node, "scale"), c.mode) << c.scale_x << " " << c.scale_y;
    }
    // Mode 1 ties the controls again.
    FXNode* node = reframing(1920, 1080, 720, 576);
    set(node, "scaleX", 50);
    standin::change(node, "scaleY", 50, 3);
    standin::change(node, "scaleY", 60, 2);
    EXPECT_EQ(value(node, "scaleX"), 60);
}

TEST_F(VantryTest, ScaleModesUseThePixelAspects) {
    // A 4:3 PAL output has pixels 1.0667 wide: fit-X needs fewer of them.
    FXNode* node = reframing(1920, 1080, 720, 576);
    node->set_aspect(1.33333);
    standin::change(node, "scale", 2, 3);
    // The output pixel is 1.33333 * 576 / 720 ≈ 1.0667 wide, so fit-X is 720 * 1.0667 / 1920 * 100
    // ≈ 40.
    const double pixel = 1.33333 * 576 / 720;
    EXPECT_DOUBLE_EQ(value(node, "scaleX"), 720 * pixel / 1920 * 100);
    // Without an input the scale is left alone.
    FXNode* unconnected = create();
    // With no input, fit-Y is kept as index 3, but scaleX stays at 100.
    standin::change(unconnected, "scale", 3, 3);
    EXPECT_EQ(value(unconnected, "scaleX"), 100);
    EXPECT_EQ(index(unconnected, "scale"), 3);
}

}  // namespace
