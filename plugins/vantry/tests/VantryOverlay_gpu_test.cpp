#include <GL/gl.h>

#include "vantry/tests/VantryFixture.h"
#include "driver/HeadlessGl.h"

namespace {

constexpr int view_width = 80;
constexpr int view_height = 60;

class VantryOverlayTest : public VantryTest {
protected:
    void SetUp() override {
        VantryTest::SetUp();
        ASSERT_TRUE(gl_.open(view_width, view_height)) << gl_.error();
        // Image pixels with the origin at the centre: pixel x lands on the centre of
        // column x + 40, pixel y on row y + 30.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-40.5, 39.5, -30.5, 29.5, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The frame buffer as rows of 'R', 'G' and '.', top row first.
    std::vector<std::string> drawn() const {
        const std::vector<uint8_t> rgba = gl_.read_rgba();
        std::vector<std::string> rows;
        for (int y = view_height - 1; y >= 0; --y) {
            std::string row;
            for (int x = 0; x < view_width; ++x) {
                const uint8_t* p = &rgba[(size_t(y) * view_width + x) * 4];
                row += p[0] > 128 && p[1] < 128   ? 'R'
                       : p[1] > 128 && p[0] < 128 ? 'G'
                       : p[0] + p[1] + p[2] == 0  ? '.'
                                                  : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }

    // An outline from column x0 to x1 and row y0 to y1 (frame buffer pixels).
    static void outline(std::vector<std::string>& rows, int x0, int y0, int x1, int y1, char c) {
        for (int x = x0; x <= x1; ++x) {
            rows[view_height - 1 - y0][x] = c;
            rows[view_height - 1 - y1][x] = c;
        }
        for (int y = y0; y <= y1; ++y) {
            rows[view_height - 1 - y][x0] = c;
            rows[view_height - 1 - y][x1] = c;
        }
    }

    HeadlessGl gl_;
};

TEST_F(VantryOverlayTest, CropInRedAndBlankingInGreen) {
    FXNode* node = reframing(40, 30, 20, 16);
    set(node, "cropLeft", 5);
    set(node, "cropBottom", 4);
    set(node, "cropWidth", 20);
    set(node, "cropHeight", 10);
    set(node, "blankingLeft", 2);
    set(node, "blankingBottom", 3);
    set(node, "blankingWidth", 10);
    set(node, "blankingHeight", 8);
    EXPECT_TRUE(node->draw_overlay());
    std::vector<std::string> expected(view_height, std::string(view_width, '.'));
    // Crop: x from 5 - 20 to that + 20 + 1, y from 4 - 15 to that + 10 + 1.
    outline(expected, 40 - 15, 30 - 11, 40 + 6, 30 + 0, 'R');
    // Blanking: x from 2 - 10 to that + 10 + 1, y from 3 - 8 to that + 8 + 1.
    outline(expected, 40 - 8, 30 - 5, 40 + 3, 30 + 4, 'G');
    EXPECT_EQ(drawn(), expected);
}

TEST_F(VantryOverlayTest, WithoutAnInputOnlyTheBlankingIsDrawn) {
    FXNode* node = create();
    standin::change_output_size(node, 30, 20);
    EXPECT_TRUE(node->draw_overlay());
    std::vector<std::string> expected(view_height, std::string(view_width, '.'));
    outline(expected, 40 - 15, 30 - 10, 40 - 15 + 31, 30 - 10 + 21, 'G');
    EXPECT_EQ(drawn(), expected);
}

}  // namespace
