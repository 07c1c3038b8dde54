/*
 * Tests the node's per-frame work. Each test builds a reframing node for given input and output
 * sizes through the fixture, sets controls, and runs process_frame on filled standin images with
 * an optional background. It then checks the returned value, the output pixels, and the copies,
 * allocations, renders and messages the standin host recorded. Cropping, fitting, blanking, row
 * order, proxy levels, failures and LUTs each get their own test.
 */
#include "vantry/tests/VantryFixture.h"

#include <algorithm>
#include <cmath>

namespace {

using Samples = std::vector<uint16_t>;
// Distinct sample values for picture, background and black, so rows_holding can tell which one
// fills a row.
const Samples picture = {1000, 2000, 3000, 65535};
const Samples backdrop = {7, 8, 9, 65535};
const Samples black = {0, 0, 0, 0};

class VantryFrameTest : public VantryTest {
protected:
    // Runs one frame and checks that every image the node made is gone again.
    int run(FXNode* node, _image_str* input, _image_str* background, _image_str* output,
            double time = 0.0) {
        // The live image count must be the same after the frame, so any temporary image the node
        // makes must be released by the time process_frame returns.
        const size_t before = standin::live_images();
        // process_frame takes the picture at index 0 and the background at index 1; either may be
        // null.
        _image_str* inputs[2] = {input, background};
        const int result = node->process_frame(time, inputs, output);
        EXPECT_EQ(standin::live_images(), before);
        return result;
    }

    // A node that does not scale.
    FXNode* unscaled(int in_width, int in_height, int out_width, int out_height) {
        // Selecting entry 0 of the scale control after reframing builds the node turns scaling
        // off.
        FXNode* node = reframing(in_width, in_height, out_width, out_height);
        standin::change(node, "scale", 0, 3);
        return node;
    }

    static standin::Image image(int width, int height, const Samples& samples, int depth = 4,
                                unsigned flags = 0) {
        // Every pixel is filled, so output pixels the node leaves alone keep these samples.
        standin::Image made = standin::make_image(width, height, depth, flags);
        standin::fill(made.get(), samples);
        return made;
    }

    // Each stored row of the image, when all its pixels hold samples.
    static std::vector<int> rows_holding(const _image_str* image, const Samples& samples) {
        // Compares only the first depth samples, so a three-sample image is checked against the
        // first three of samples.
        std::vector<int> rows;
        for (int y = 0; y < image->height; ++y) {
            bool all = true;
            for (int x = 0; x < image->width && all; ++x) {
                all = std::equal(samples.begin(), samples.begin() + image->depth,
                                 standin::pixel(image, x, y));
            }
            if (all) {
                rows.push_back(y);
            }
        }
        return rows;
    }

    // Inclusive at both ends: range(85, 489) holds 405 rows.
    static std::vector<int> range(int first, int last) {
        std::vector<int> values;
        for (int v = first; v <= last; ++v) {
            values.push_back(v);
        }
        return values;
    }

    // True when each recorded copy_region call is marked done, and also when there were none.
    static bool all_copies_done() {
        for (const standin::CopyRegionCall& call : standin::copy_region_calls()) {
            if (!call.done) {
                return false;
            }
        }
        return true;
    }

    static std::vector<std::string> message_texts() {
        std::vector<std::string> texts;
        for (const standin::Message& message : standin::messages()) {
            texts.push_back(message.text);
        }
        return texts;
    }
};

// Scale entry 2 fits the width: 720 / 1920 is 37.5 percent, used on both axes, so the 1080 rows
// shrink to 405.
TEST_F(VantryFrameTest, FitXLetterboxesHdOnPal) {
    FXNode* node = reframing(1920, 1080, 720, 576);
    standin::change(node, "scale", 2, 3);
    EXPECT_EQ(value(node, "scaleX"), 37.5);
    EXPECT_EQ(value(node, "scaleY"), 37.5);
    standin::Image input = image(1920, 1080, picture);
    // The output starts as picture, so the black rows can only come from the node clearing them.
    standin::Image output = image(720, 576, picture);
    EXPECT_EQ(run(node, input.get(), nullptr, output.get()), 1);
    // 405 rows of picture with 85 black rows below.
    EXPECT_EQ(rows_holding(output.get(), picture), range(85, 489));
    // Rows 0..84 and 490..575 are black: the 171 rows left around the 405, 85 on one side and 86
    // on the other.
    std::vector<int> bars = range(0, 84);
    const std::vector<int> top = range(490, 575);
    bars.insert(bars.end(), top.begin(), top.end());
    EXPECT_EQ(rows_holding(output.get(), black), bars);
    const auto copies = standin::copy_image_calls();
    ASSERT_FALSE(copies.empty());
    EXPECT_EQ(copies.back().destination_width, 720);
    EXPECT_EQ(copies.back().destination_height, 405);
    // The last copy scales into a 720 by 405 image with filter value 2.
    EXPECT_EQ(copies.back().filter, 2);
    EXPECT_TRUE(standin::messages().empty());
}

TEST_F(VantryFrameTest, FitYCropsAndScalesExactlyToPal) {
    // Scale entry 3 fits the height: 576 / 1080 gives a window 720 * 1080 / 576 = 1350 columns
    // wide, centred at (1920 - 1350) / 2 = 285.
    FXNode* node = reframing(1920, 1080, 720, 576);
    standin::change(node, "scale", 3, 3);
    standin::change(node, "scaleFilter", 4, 3);
    // One sample per pixel holding its column number, so each output value tells which source
    // columns were averaged.
    standin::Image input = standin::make_image(1920, 1080, 1);
    for (int y = 0; y < 1080; ++y) {
        for (int x = 0; x < 1920; ++x) {
            *standin::pixel(input.get(), x, y) = uint16_t(x);
        }
    }
    standin::Image output = standin::make_image(720, 576, 1);
    EXPECT_EQ(run(node, input.get(), nullptr, output.get()), 1);
    const auto regions = standin::copy_region_calls();
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].sx, 285);
    EXPECT_EQ(regions[0].sy, 0);
    EXPECT_EQ(regions[0].width, 1350);
    EXPECT_EQ(regions[0].height, 1080);
    // The 1350 x 1080 window goes straight into the output with the box filter.
    const auto copies = standin::copy_image_calls();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].source_width, 1350);
    EXPECT_EQ(copies[0].destination_width, 720);
    EXPECT_EQ(copies[0].destination_height, 576);
    EXPECT_EQ(copies[0].filter, 1);
    // Each output column averages 1350 / 720 = 1.875 source columns, so the first lies near 285
    // and the last near 1633.
    EXPECT_NEAR(*standin::pixel(output.get(), 0, 0), 285.5, 1.0);
    EXPECT_NEAR(*standin::pixel(output.get(), 719, 575), 285 + 1348.5, 1.0);
}

TEST_F(VantryFrameTest, PicturesOfAlmostTheTargetSizeFillItWhole) {
    // Unscaled, a 719-wide picture leaves column 719 uncovered, showing black or the background,
    // while 721 and 722 columns overfill and the picture reaches both edges.
    struct Case {
        int input_width;
        bool with_background;
        Samples last_column;
    } cases[] = {
        {719, false, black},
        {719, true, backdrop},
        {721, false, picture},
        {722, true, picture},
    };
    for (const Case& c : cases) {
        FXNode* node = unscaled(c.input_width, 576, 720, 576);
        standin::Image input = image(c.input_width, 576, picture);
        standin::Image background = image(720, 576, backdrop);
        standin::Image output = standin::make_image(720, 576, 4);
        EXPECT_EQ(
            run(node, input.get(), c.with_background ? background.get() : nullptr, output.get()),
            1);
        EXPECT_TRUE(std::equal(c.last_column.begin(), c.last_column.end(),
                               standin::pixel(output.get(), 719, 300)))
            << c.input_width;
        EXPECT_TRUE(
            std::equal(picture.begin(), picture.end(), standin::pixel(output.get(), 1, 300)));
        // Every region copy the frame started must be finished.
        EXPECT_TRUE(all_copies_done()) << c.input_width;
    }
}

TEST_F(VantryFrameTest, ProxyFramesAreBroughtBackToFullSize) {
    struct Case {
        int level;
        int expected_width;  // 0: no proxy image
    } cases[] = {{0, 0}, {1, 200}, {2, 400}, {3, 800}, {4, 0}, {0x103, 800}};
    for (const Case& c : cases) {
        standin::reset();
        standin::set_state(7, c.level);
        FXNode* node = create();
        standin::change_output_size(node, 800, 400);
        standin::connect_input(node, 0, source(800, 400, 1.0, 1u << 30));
        standin::change(node, "scale", 0, 3);
        standin::Image input = image(100, 50, picture);
        standin::Image output = standin::make_image(800, 400, 4);
        // Only allocations made during this frame are counted, and only those recorded with heap
        // 1.
        const size_t made_before = standin::allocations().size();
        EXPECT_EQ(run(node, input.get(), nullptr, output.get()), 1);
        std::vector<int> proxies;
        const auto made = standin::allocations();
        for (size_t i = made_before; i < made.size(); ++i) {
            if (made[i].heap == 1) {
                proxies.push_back(made[i].width);
            }
        }
        EXPECT_EQ(proxies,
                  c.expected_width ? std::vector<int>{c.expected_width} : std::vector<int>{})
            << "level " << c.level;
    }
    // Without the host's default context the picture stays at proxy size.
    standin::reset();
    // Level 3 with the default context unavailable must still give an output that is picture in
    // all 50 rows.
    standin::set_state(7, 3);
    standin::set_default_context_available(false);
    FXNode* node = reframing(100, 50, 100, 50);
    standin::connect_input(node, 0, source(100, 50, 1.0, 1u << 30));
    standin::change(node, "scale", 0, 3);
    standin::Image input = image(100, 50, picture);
    standin::Image output = standin::make_image(100, 50, 4);
    EXPECT_EQ(run(node, input.get(), nullptr, output.get()), 1);
    EXPECT_EQ(rows_holding(output.get(), picture).size(), 50u);
}

TEST_F(VantryFrameTest, CropRowsFollowTheStoredRowOrder) {
    // Flag 0x800 reverses the stored row order: crop rows 100..299 from the bottom then lie at
    // stored rows 780..979, so the region starts at 1080 - 299 - 1 = 780.
    for (unsigned flags : {0u, 0x800u}) {
        standin::reset();
        FXNode* node = unscaled(1920, 1080, 1920, 1080);
        set(node, "cropBottom", 100);
        set(node, "cropHeight", 200);
        standin::Image input = image(1920, 1080, picture, 4, flags);
        standin::Image output = standin::make_image(1920, 1080, 4);
        run(node, input.get(), nullptr, output.get());
        const auto regions = standin::copy_region_calls();
        ASSERT_FALSE(regions.empty());
        EXPECT_EQ(regions[0].sy, flags ? 1080 - 299 - 1 : 100);
        EXPECT_EQ(regions[0].height, 200);
    }
}

TEST_F(VantryFrameTest, BlankingKeepsItsWindowInEitherRowOrder) {
    // Blanking rows 100..399 from the bottom keep the picture; with the output's 0x800 flag they
    // are stored rows 176..475, and the other 276 rows show the background either way.
    for (unsigned flags : {0u, 0x800u}) {
        standin::reset();
        FXNode* node = unscaled(720, 576, 720, 576);
        set(node, "blankingBottom", 100);
        set(node, "blankingHeight", 300);
        standin::Image input = image(720, 576, picture);
        standin::Image background = image(720, 576, backdrop);
        standin::Image output = standin::make_image(720, 576, 4, flags);
        run(node, input.get(), background.get(), output.get());
        EXPECT_EQ(rows_holding(output.get(), picture),
                  flags ? range(576 - 400, 576 - 101) : range(100, 399))
            << flags;
        EXPECT_EQ(rows_holding(output.get(), backdrop).size(), 276u) << flags;
        EXPECT_TRUE(all_copies_done());
    }
}

TEST_F(VantryFrameTest, ResultBits) {
    // Returns 3 when the input carries flag 0x100 and the output has four samples, or when
    // blanking shows a background carrying it; a three-sample output, or a flagged background with
    // no blanking, gives 1.
    struct Case {
        int output_depth;
        unsigned input_flags;
        bool with_background;
        unsigned background_flags;
        bool blanked;
        int result;
    } cases[] = {
        {4, 0, false, 0, false, 1},     {4, 0x100, false, 0, false, 3},
        {3, 0x100, false, 0, false, 1}, {4, 0, true, 0x100, true, 3},
        {4, 0, true, 0x100, false, 1},  {3, 0, true, 0x100, true, 1},
    };
    for (const Case& c : cases) {
        FXNode* node = unscaled(720, 576, 720, 576);
        if (c.blanked) {
            set(node, "blankingLeft", 10);
        }
        standin::Image input = image(720, 576, picture, 4, c.input_flags);
        standin::Image background = image(720, 576, backdrop, 4, c.background_flags);
        standin::Image output = standin::make_image(720, 576, c.output_depth);
        EXPECT_EQ(
            run(node, input.get(), c.with_background ? background.get() : nullptr, output.get()),
            c.result)
            << c.output_depth << " " << c.input_flags << " " << c.blanked;
    }
}

TEST_F(VantryFrameTest, MissingInputs) {
    FXNode* node = reframing(720, 576, 720, 576);
    standin::Image background = image(720, 576, backdrop, 4, 0x100);
    standin::Image output = standin::make_image(720, 576, 4);
    // With no picture the background alone fills the output, and its 0x100 flag gives 3, with no
    // message.
    EXPECT_EQ(run(node, nullptr, background.get(), output.get()), 3);
    EXPECT_EQ(rows_holding(output.get(), backdrop).size(), 576u);
    EXPECT_TRUE(standin::messages().empty());

    // No picture and no background returns 0 with one warning.
    EXPECT_EQ(run(node, nullptr, nullptr, output.get()), 0);
    EXPECT_EQ(message_texts(),
              std::vector<std::string>{"Vantry: Process called without input buffer !!"});
    EXPECT_EQ(standin::messages()[0].level, standin::Level::warning);

    standin::clear_messages();
    standin::Image input = image(720, 576, picture);
    // A missing output returns 0 without a message.
    EXPECT_EQ(run(node, input.get(), nullptr, nullptr), 0);
    EXPECT_TRUE(standin::messages().empty());
}

TEST_F(VantryFrameTest, FailedOrRefusedPicturesClearTheOutput) {
    // Each case makes the scaled picture fail; the frame still returns 1, clears the output to
    // black and logs one error. A scaleY of 576 / 1080 * 100 targets the full 720 by 576; 0.001
    // percent of 1920 by 1080 rounds to 0 by 0; 3200 percent asks for 61440 by 34560.
    struct Case {
        double scale_x;
        double scale_y;
        bool refuse_scaled;
        bool fail_copy;
        std::string message;
    } cases[] = {
        {37.5, 37.5, true, false, "Vantry: Failed to allocated temporary image 720x405"},
        {37.5, 37.5, false, true, "Vantry: Failed copy image 720x405"},
        {37.5, 576.0 / 1080 * 100, false, true, "Vantry: Failed copy image 720x576"},
        {0.001, 0.001, false, false, "Vantry: Failed to allocated temporary image 0x0"},
        {3200, 3200, false, false, "Vantry: Failed to allocated temporary image 61440x34560"},
    };
    for (const Case& c : cases) {
        standin::reset();
        FXNode* node = reframing(1920, 1080, 720, 576);
        // With scale entry 5 the scaleX and scaleY set next decide the size of the scaled picture,
        // as the messages show.
        standin::change(node, "scale", 5, 3);
        set(node, "scaleX", c.scale_x);
        set(node, "scaleY", c.scale_y);
        if (c.refuse_scaled) {
            standin::refuse_images([](int w, int h, int, int) { return w == 720 && h == 405; });
        }
        if (c.fail_copy) {
            standin::fail_copy_image([](const _image_str*, const _image_str*) { return true; });
        }
        standin::Image input = image(1920, 1080, picture);
        standin::Image output = image(720, 576, picture);
        EXPECT_EQ(run(node, input.get(), nullptr, output.get()), 1);
        EXPECT_EQ(rows_holding(output.get(), black).size(), 576u) << c.message;
        EXPECT_EQ(message_texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(standin::messages()[0].level, standin::Level::error);
        // No allocation exceeds 16384 by 16384 pixels, even in the 3200 percent case.
        for (const standin::Allocation& a : standin::allocations()) {
            EXPECT_LE(int64_t(a.width) * a.height, 16384 * 16384) << c.message;
        }
    }
}

TEST_F(VantryFrameTest, RestoredWindowsAreKeptInsideTheImages) {
    // A saved record with a crop left of 5000, a negative crop bottom and blanking running past
    // the right edge, restored through load_v2.
    RegV record;
    record.set_string("scale", "0");
    record.set_string("cropLeft", "5000");
    record.set_string("cropWidth", "5000");
    record.set_string("cropBottom", "-40");
    record.set_string("blankingLeft", "1900");
    record.set_string("blankingWidth", "500");
    FXNode* node = keep(driver_.load_v2(&record));
    ASSERT_NE(node, nullptr);
    standin::Image input = image(1920, 1080, picture);
    standin::Image output = standin::make_image(1920, 1080, 4);
    EXPECT_EQ(run(node, input.get(), nullptr, output.get()), 1);
    EXPECT_TRUE(all_copies_done());
    const auto regions = standin::copy_region_calls();
    ASSERT_EQ(regions.size(), 3u);
    // The crop shrinks to the last column, 1919, one wide; a bottom of -40 leaves 1040 rows from
    // row 0.
    EXPECT_EQ(regions[0].sx, 1919);
    EXPECT_EQ(regions[0].width, 1);
    EXPECT_EQ(regions[0].sy, 0);
    EXPECT_EQ(regions[0].height, 1040);
    // The blanking copy starts at 1900 and is cut to the 20 columns left in the 1920-wide image.
    EXPECT_EQ(regions[2].dx, 1900);
    EXPECT_EQ(regions[2].width, 20);
}

TEST_F(VantryFrameTest, ALargerFrameKeepsTheCropExtentCentred) {
    FXNode* node = reframing(1920, 1080, 720, 576);
    standin::change(node, "scale", 3, 3);
    // The input is 3840 by 2160 while the node was set for 1920 by 1080; the 1350 by 1080 window
    // stays centred, starting at (3840 - 1349) / 2 = 1245 and (2160 - 1079) / 2 = 540.
    standin::Image input = image(3840, 2160, picture);
    standin::Image output = standin::make_image(720, 576, 4);
    run(node, input.get(), nullptr, output.get());
    const auto regions = standin::copy_region_calls();
    ASSERT_FALSE(regions.empty());
    EXPECT_EQ(regions[0].sx, (3840 - 1349) / 2);
    EXPECT_EQ(regions[0].sy, (2160 - 1079) / 2);
    EXPECT_EQ(regions[0].width, 1350);
    EXPECT_EQ(regions[0].height, 1080);
}

TEST_F(VantryFrameTest, OutputLutAndColourSettings) {
    FXNode* node = unscaled(720, 576, 720, 576);
    standin::Image input = image(720, 576, {32768, 32768, 32768, 65535});
    // Output bits 0xE0 start set, to show whether rendering clears them.
    standin::Image output = standin::make_image(720, 576, 4, 0xE0);

    standin::change(node, "lut", 1, 3);
    run(node, input.get(), nullptr, output.get());
    ASSERT_EQ(standin::render_calls().size(), 1u);
    EXPECT_NE(standin::render_calls()[0].lut, nullptr);
    EXPECT_EQ(output->flags & 0xE0, 0u);
    // Half-scale grey through the LUT comes out near 65535 * 0.5^2.2, about 14262.
    EXPECT_NEAR(standin::pixel(output.get(), 5, 5)[0], 65535 * std::pow(0.5, 2.2), 2);

    standin::change(node, "lut", 0, 3);
    // With LUT entry 0 nothing is rendered and the reset bits stay.
    output->flags = 0xE0;
    run(node, input.get(), nullptr, output.get());
    EXPECT_EQ(standin::render_calls().size(), 1u);
    EXPECT_EQ(output->flags & 0xE0, 0xE0u);

    // Colour settings of the input at the slipped time are rendered without a LUT.
    FXNode* input_node = node->get_input(0);
    standin::set_input_mode(node, 0, 0x10);
    standin::set_input_slip(node, 0, 5.0);
    standin::set_color_settings(input_node, 10.0, 20.0);
    // The frame at 1.0 renders nothing; the one at 6.0 renders the input's colour settings.
    run(node, input.get(), nullptr, output.get(), 1.0);
    EXPECT_EQ(standin::render_calls().size(), 1u);
    run(node, input.get(), nullptr, output.get(), 6.0);
    ASSERT_EQ(standin::render_calls().size(), 2u);
    EXPECT_NE(standin::render_calls()[1].settings, nullptr);
    EXPECT_EQ(standin::render_calls()[1].lut, nullptr);
    EXPECT_EQ(output->flags & 0xE0, 0xE0u);
    // With bit 22 set in the input node's flags, the same frame renders nothing.
    input_node->set_flags(0, 1u << 22);
    run(node, input.get(), nullptr, output.get(), 6.0);
    EXPECT_EQ(standin::render_calls().size(), 2u);
}

TEST_F(VantryFrameTest, CustomLutFiles) {
    FXNode* node = unscaled(720, 576, 720, 576);
    const std::string first = home_.path() + "/first.lut";
    const std::string second = home_.path() + "/second.lut";
    const std::string broken = home_.path() + "/broken.lut";
    std::ofstream(first) << "2.0\n";
    std::ofstream(second) << "3.0\n";
    std::ofstream(broken) << "not a lut\n";
    standin::Image input = image(720, 576, picture);
    standin::Image output = standin::make_image(720, 576, 4);

    standin::change_text(node, "lutFilename", first, 3);
    // Giving a file name switches the lut control to entry 2.
    EXPECT_EQ(index(node, "lut"), 2);
    run(node, input.get(), nullptr, output.get());
    ASSERT_EQ(standin::render_calls().size(), 1u);
    // The file's one number reaches the renderer as the LUT gamma.
    EXPECT_EQ(standin::render_calls()[0].lut->gamma(), 2.0);

    // A new file under "Custom" is used from the next frame on.
    standin::change_text(node, "lutFilename", second, 3);
    run(node, input.get(), nullptr, output.get());
    ASSERT_EQ(standin::render_calls().size(), 2u);
    EXPECT_EQ(standin::render_calls()[1].lut->gamma(), 3.0);

    standin::change_text(node, "lutFilename", broken, 3);
    run(node, input.get(), nullptr, output.get());
    // A file that fails to load renders nothing and logs one message naming it.
    EXPECT_EQ(standin::render_calls().size(), 2u);
    EXPECT_EQ(message_texts(),
              std::vector<std::string>{"Vantry: Failed to load lut '" + broken + "'"});

    // Deselecting frees the LUT; the next frame prepares it again.
    standin::change_text(node, "lutFilename", first, 3);
    node->context_deselect();
    run(node, input.get(), nullptr, output.get());
    EXPECT_EQ(standin::render_calls().size(), 3u);
}

}  // namespace
