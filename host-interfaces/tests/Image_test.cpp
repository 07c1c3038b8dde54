/*
 * Tests the image context and allocation functions: how filter ids pick a kernel, resampling
 * single rows with each kernel, copies that flip rows and add channels, bounds checks on region
 * copies, and refusal and recording of allocations. The shared state is reset before and after
 * each test, so logs and refusal rules start empty.
 */
#include "host/Image.h"

#include <gtest/gtest.h>

#include <vector>

#include "standin/StandinHost.h"

namespace {

class ImageTest : public ::testing::Test {
protected:
    // Resetting on both sides keeps call logs and refusal rules from leaking into other tests.
    void SetUp() override { standin::reset(); }
    void TearDown() override { standin::reset(); }
};

// One row of single-channel samples.
standin::Image row_of(const std::vector<uint16_t>& samples) {
    // A width x 1 image of one channel, its samples written in order along the row.
    standin::Image image = standin::make_image(int(samples.size()), 1, 1);
    for (size_t x = 0; x < samples.size(); ++x) {
        image->pixels[x] = samples[x];
    }
    return image;
}

// img_size counts bytes, so half of it is the number of 16-bit samples.
std::vector<uint16_t> samples_of(const _image_str* image) {
    return std::vector<uint16_t>(image->pixels, image->pixels + img_size(image) / 2);
}

TEST_F(ImageTest, FilterIdsMapToTheClosestKernel) {
    using standin::Filter;
    // Ids 0 and 1 pick nearest and box, 2 to 9 all give triangle, and 10 or a negative id gives
    // nearest.
    const Filter expected[] = {Filter::nearest,  Filter::box,      Filter::triangle,
                               Filter::triangle, Filter::triangle, Filter::triangle,
                               Filter::triangle, Filter::triangle, Filter::triangle,
                               Filter::triangle, Filter::nearest};
    for (int id = 0; id <= 10; ++id) {
        EXPECT_EQ(standin::effective_filter(id), expected[id]) << id;
    }
    EXPECT_EQ(standin::effective_filter(-1), Filter::nearest);
}

TEST_F(ImageTest, ResamplesWithEachFilter) {
    struct Case {
        int filter;
        std::vector<uint16_t> source;
        size_t width;
        std::vector<uint16_t> expected;
    } cases[] = {
        {0, {10, 20, 30, 40}, 2, {20, 40}}, {0, {10, 20}, 4, {10, 10, 20, 20}},
        {1, {10, 20, 30, 40}, 2, {15, 35}}, {1, {10, 20}, 4, {10, 10, 20, 20}},
        {2, {0, 0, 60, 60}, 2, {8, 53}},    {2, {0, 100}, 4, {0, 25, 75, 100}},
        {6, {0, 100}, 4, {0, 25, 75, 100}}, {2, {500, 500, 500, 500, 500}, 3, {500, 500, 500}},
    };
    // Halving with nearest keeps the second of each pair (20, 40) and box averages them (15, 35);
    // doubling repeats samples with nearest or box and gives 0, 25, 75, 100 with triangle; a
    // constant row stays constant.
    QvIContext context("test");
    for (const Case& c : cases) {
        standin::Image source = row_of(c.source);
        standin::Image destination = standin::make_image(int(c.width), 1, 1);
        // One context is reused, so each case sets its filter before copying.
        context.set_filter(c.filter);
        ASSERT_TRUE(context.copy_image(destination.get(), source.get()));
        EXPECT_EQ(samples_of(destination.get()), c.expected) << "filter " << c.filter;
    }
}

TEST_F(ImageTest, CopiesKeepThePictureUprightAndMatchChannels) {
    QvIContext context("test");
    // A 1 x 2 three-channel image of 1, 2, 3 whose second row starts with 9.
    standin::Image source = standin::make_image(1, 2, 3);
    standin::fill(source.get(), {1, 2, 3});
    standin::pixel(source.get(), 0, 1)[0] = 9;
    // The 0x800 flag makes the destination rows run the other way, so source row 1 lands first;
    // the added fourth channel is filled with 0xFFFF.
    standin::Image flipped = standin::make_image(1, 2, 4, 0x800);
    ASSERT_TRUE(context.copy_image(flipped.get(), source.get()));
    EXPECT_EQ(samples_of(flipped.get()), (std::vector<uint16_t>{9, 2, 3, 0xFFFF, 1, 2, 3, 0xFFFF}));

    // Doubling both sizes keeps the picture upright: destination row 0 takes source row 1 and row
    // 3 takes row 0.
    standin::Image doubled = standin::make_image(2, 4, 3, 0x800);
    ASSERT_TRUE(context.copy_image(doubled.get(), source.get()));
    EXPECT_EQ(standin::pixel(doubled.get(), 1, 0)[0], 9);
    EXPECT_EQ(standin::pixel(doubled.get(), 1, 3)[0], 1);
}

TEST_F(ImageTest, RegionsOutsideEitherImageAreRefused) {
    QvIContext context("test");
    standin::Image source = standin::make_image(4, 4, 1);
    standin::Image destination = standin::make_image(3, 3, 1);
    struct Case {
        int dx, dy, sx, sy, width, height;
        bool done;
    } cases[] = {
        {0, 0, 1, 1, 3, 3, true},   {1, 0, 0, 0, 3, 3, false},  {0, 0, 2, 0, 3, 3, false},
        {-1, 0, 0, 0, 1, 1, false}, {0, 0, 0, -1, 1, 1, false}, {0, 0, 0, 0, 0, 1, false},
        {2, 2, 3, 3, 1, 1, true},
    };
    // A region must have positive size and lie inside both images; a 3x3 region fits the 4x4
    // source from 0 or 1, and at x 1 it overruns the 3-wide destination.
    for (const Case& c : cases) {
        EXPECT_EQ(context.copy_region(destination.get(), c.dx, c.dy, source.get(), c.sx, c.sy,
                                      c.width, c.height),
                  c.done)
            << c.dx << "," << c.dy << " from " << c.sx << "," << c.sy << " " << c.width << "x"
            << c.height;
    }
    // Refused copies are logged too, so all seven calls appear.
    EXPECT_EQ(standin::copy_region_calls().size(), 7u);
}

TEST_F(ImageTest, AllocationsAreRecordedAndCanBeRefused) {
    // The rule refuses width 7 only; zero or negative sizes, zero depth and 65536 x 65536 are
    // refused as well.
    standin::refuse_images([](int width, int, int, int) { return width == 7; });
    struct Case {
        int width, height, depth;
        bool granted;
    } cases[] = {{8, 8, 4, true},   {7, 8, 4, false}, {0, 8, 4, false},
                 {8, -1, 4, false}, {8, 8, 0, false}, {65536, 65536, 4, false}};
    for (const Case& c : cases) {
        // live_images reaching 0 below shows each wrapper freed its image when it left the loop
        // body.
        standin::Image image(mem_alloc_image(c.width, c.height, c.depth, 0, -1));
        EXPECT_EQ(image != nullptr, c.granted) << c.width << "x" << c.height << "x" << c.depth;
        if (image) {
            // New images start filled with fresh_sample, and take width x height x depth x 2
            // bytes, 512 for 8 x 8 x 4.
            EXPECT_EQ(image->pixels[0], standin::fresh_sample);
            EXPECT_EQ(img_size(image.get()), size_t(c.width) * c.height * c.depth * 2);
        }
    }
    EXPECT_EQ(standin::live_images(), 0u);
    // All six requests are recorded, refused ones included.
    EXPECT_EQ(standin::allocations().size(), 6u);
}

}  // namespace
