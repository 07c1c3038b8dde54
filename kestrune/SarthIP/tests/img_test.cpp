/*
 * Tests Brovik::img, an ordered set of equally sized planes with one alignment and area of
 * interest. The tests cover empty and sized images, colour access, resize and when it reallocates,
 * and views made by copying or mapping by area, colour range or plane array, which keep sharing
 * the source's samples. They also check the layered messages thrown on failure with the image left
 * empty, capacity warnings, deep copy, nearest-neighbour RGB reduction and planes served from a
 * memory pool. numbered writes distinct values so a read-back shows which plane and position a
 * view reaches, and logged filters captured log lines by level.
 */
#include "SarthIP/img.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/MemoryManager.h"
#include "core/tests/LogCapture.h"
#include "core/tests/TestAllocators.h"
#include "core/tests/ThrownMessage.h"

namespace {

using Brovik::AOI;
using Brovik::COI;
using Brovik::ImgAlignment;
using Image = Brovik::img<unsigned short>;
using Plane = Brovik::matrix<unsigned short>;
using kestrune_test::body;
using kestrune_test::sharedCapture;
using kestrune_test::thrownMessage;

const Oxel::Memory::StandardMemAllocator heap;

// Sample (r, c) of colour k holds k * 1000 + r * 100 + c.
Image numbered(int32_t colors, int32_t rows, int32_t cols) {
    Image image(colors, rows, cols, ImgAlignment(), heap);
    for (int32_t k = 0; k < colors; ++k) {
        for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < cols; ++c) {
                // Worked: colour 2, row 3, column 3 holds 2303; values stay distinct while rows
                // stay below 10 and columns below 100.
                image.color(k)(r, c) = static_cast<unsigned short>(k * 1000 + r * 100 + c);
            }
        }
    }
    return image;
}

// The captured lines of one level since the last take.
std::vector<std::string> logged(const char* tag) {
    std::vector<std::string> texts;
    // take() empties the capture, so lines of other levels read here are dropped too.
    for (const std::string& line : sharedCapture().take()) {
        if (line.find(tag) != std::string::npos) {
            texts.push_back(body(line));
        }
    }
    return texts;
}

std::vector<std::string> warnings() {
    return logged(" WAR: ");
}

std::vector<std::string> errors() {
    return logged(" ERR: ");
}

TEST(ImgTest, DefaultAndSizedImages) {
    const Image empty;
    EXPECT_EQ(empty.colors(), 0);
    EXPECT_EQ(empty.rows(), 0);
    EXPECT_EQ(empty.cols(), 0);
    // An empty image has alignment (1,1,0,1,0), the same one a view carries.
    EXPECT_EQ(empty.alignment(), ImgAlignment(1, 1, 0, 1, 0));
    EXPECT_EQ(empty.aoi(), AOI());
    // toString prints colours, then columns, then rows, as the sized case below shows.
    EXPECT_EQ(empty.toString(), "[0][0][0]");

    const Image sized(3, 1080, 1920, ImgAlignment(), heap);
    EXPECT_EQ(sized.toString(), "[3][1920][1080]");
    EXPECT_EQ(sized.alignment(), ImgAlignment());
    // AOI takes first row, row count, first column and column count.
    EXPECT_EQ(sized.aoi(), AOI(0, 1080, 0, 1920));
    // Each colour has memory of its own.
    EXPECT_NE(sized.color(0).memory(), sized.color(2).memory());

    // A zero row count gives an image with no colours.
    EXPECT_EQ(Image(3, 0, 4, ImgAlignment(), heap).colors(), 0);
    EXPECT_EQ(Brovik::img<unsigned int>(Brovik::img<unsigned int>()).colors(), 0);
}

TEST(ImgTest, ColorAccessor) {
    const Image one = numbered(1, 2, 2);
    EXPECT_EQ(one.color(0)(1, 1), 101);
    const struct {
        const Image& image;
        int32_t color;
        const char* expected;
    } cases[] = {
        {one, 1, "color 1 does not exist"},
        {one, -1, "color -1 does not exist"},
        {Image(), 0, "color 0 does not exist"},
    };
    for (const auto& c : cases) {
        // Indices past the last colour, negative indices and any index on an empty image throw
        // with the index in the text.
        EXPECT_EQ(thrownMessage([&] { c.image.color(c.color); }), c.expected);
    }
}

TEST(ImgTest, ResizeReallocatesOnlyWhenSomethingDiffers) {
    Image image(3, 4, 6, ImgAlignment(), heap);
    const auto memory = image.color(1).memory();
    image.resize(3, 4, 6, ImgAlignment(), heap);
    // The same counts, sizes, alignment and allocator keep the existing planes.
    EXPECT_EQ(image.color(1).memory(), memory);

    const ImgAlignment other(16, 16, 0, 8, 1);
    image.resize(3, 4, 6, other, heap);
    // A different alignment reallocates.
    EXPECT_NE(image.color(1).memory(), memory);
    EXPECT_EQ(image.alignment(), other);
    image.resize(2, 4, 6, other, heap);
    EXPECT_EQ(image.colors(), 2);

    // A view holds the alignment (1,1,0,1,0), so resizing it gives it planes of its own.
    Image view(image);
    view.resize(2, 4, 6, other, heap);
    // The view's alignment (1,1,0,1,0) differs from other, so the resize allocates new planes and
    // the image it came from keeps its own.
    EXPECT_NE(view.color(0).memory(), image.color(0).memory());
}

TEST(ImgTest, ResizeFailureTexts) {
    Image image = numbered(3, 2, 2);
    sharedCapture().take();
    const std::string message =
        thrownMessage([&] { image.resize(2, 1, 2, ImgAlignment(64, 3, 0, 8, 1), heap); });
    EXPECT_EQ(message.rfind("Failed to adjust image to 2x1x2 (alignment=(64,3,0,8,1) "
                            "allocator=OxelMem::StandardMemAllocator)\n"
                            "  - Failed to initialize 2x1x2x image\n"
                            "  - called by SarthMatrix:",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("bps is not a multiple of pixel size"), std::string::npos);
    // After the failed resize the image has no colours.
    EXPECT_EQ(image.colors(), 0);
    // Each layer adds its context; none logs what it passes on.
    EXPECT_TRUE(errors().empty());

    // While failure is in scope the resize's allocation fails, and the thrown text carries the
    // allocator's message.
    kestrune_test::HeapFailure failure;
    EXPECT_NE(thrownMessage([&] {
                  image.resize(1, 8, 8, ImgAlignment(), heap);
              }).find("failed to allocate memory: Failed to allocate memory of"),
              std::string::npos);
}

TEST(ImgTest, ViewsShareThePlanes) {
    Image source = numbered(3, 4, 6);
    const Image whole(source);
    const Image area = Image::mapAOI(source, AOI(1, 2, 2, 3));
    const Image first = Image::mapCOI(numbered(4, 2, 2));
    Image range;
    range.map(source, COI(1, 2));
    const Plane* planes[] = {&source.color(2), &source.color(0)};
    Image picked;
    picked.map(planes, 2);

    source.color(1)(2, 3) = 7777;
    source.color(2)(0, 0) = 8888;
    // Reassigning source drops its reference, yet every view below still reads 7777 and 8888, so
    // the planes outlive the image they came from.
    source = Image();

    EXPECT_EQ(whole.alignment(), ImgAlignment(1, 1, 0, 1, 0));
    EXPECT_EQ(whole.color(1)(2, 3), 7777);
    // Worked: AOI(1, 2, 2, 3) covers rows 1 .. 2 and columns 2 .. 4, so the view prints as 3
    // columns by 2 rows and its (1, 1) is source (2, 3).
    EXPECT_EQ(area.toString(), "[3][3][2]");
    EXPECT_EQ(area.aoi(), AOI(1, 2, 2, 3));
    EXPECT_EQ(area.color(1)(1, 1), 7777);
    // mapCOI of a four-colour temporary keeps three colours, and they stay readable after the
    // temporary is gone.
    EXPECT_EQ(first.colors(), 3);
    EXPECT_EQ(first.color(2)(1, 1), 2101);
    EXPECT_EQ(range.colors(), 2);
    EXPECT_EQ(range.color(0)(2, 3), 7777);
    // COI(1, 2) starts at colour 1 and takes two, so range's colour 0 is source colour 1.
    EXPECT_EQ(range.color(1)(0, 0), 8888);
    // The array's order sets the colour order: picked's colour 0 is source colour 2.
    EXPECT_EQ(picked.color(0)(0, 0), 8888);
    EXPECT_EQ(picked.color(1)(1, 1), 101);
    EXPECT_EQ(picked.aoi(), AOI(0, 4, 0, 6));

    // Views of the image's own planes.
    Image self = numbered(2, 3, 3);
    self.map(self, AOI(1, 2, 1, 2));
    // Mapping an image onto part of itself works: view (0, 0) is original (1, 1) of colour 1,
    // which holds 1101.
    EXPECT_EQ(self.color(1)(0, 0), 1101);
    const Plane* own[] = {&self.color(1)};
    self.map(own, 1);
    EXPECT_EQ(self.colors(), 1);
    // The plane taken from the view can be mapped again: its (1, 1) is original (2, 2), 1202.
    EXPECT_EQ(self.color(0)(1, 1), 1202);
}

TEST(ImgTest, MapFailuresLeaveTheImageCleared) {
    const Image source = numbered(3, 2, 4);
    const Plane other(3, 3, ImgAlignment(), heap);
    const Plane* withNull[] = {&source.color(0), nullptr};
    const Plane* mixed[] = {&source.color(0), &other};
    // The source has 3 colours, 2 rows and 4 columns; each case asks for a colour range, area or
    // plane array it cannot give.
    const struct {
        std::function<void(Image&)> map;
        const char* expected;
    } cases[] = {
        {[&](Image& image) { image.map(source, COI(1, 3)); },
         "Failed to map img on COI [1:3] of img [3][4][2]\n"
         "  - can't create COI(1,3) of image with only 3 color channels"},
        {[&](Image& image) { image.map(source, COI(-1, 2)); },
         "Failed to map img on COI [-1:2] of img [3][4][2]\n"
         "  - can't create COI(-1,2) of image with only 3 color channels"},
        {[&](Image& image) { image.map(source, AOI(0, 3, 2, 3)); },
         "Failed to map AOI [0:3][2:3] (4,2) on img [3][4][2]\n"
         "  - map: AOI [0:3][2:3] is empty or outside of matrix of size 4x2"},
        {[&](Image& image) { image.map(withNull, 2); },
         "img<T>::map(matrix<T>**): failed to map img on array of matrices\n"
         "  - matrix 1 is NULL"},
        {[&](Image& image) { image.map(mixed, 2); },
         "img<T>::map(matrix<T>**): failed to map img on array of matrices\n"
         "  - matrices differ in size"},
    };
    for (const auto& c : cases) {
        Image image = numbered(2, 2, 2);
        sharedCapture().take();
        // Each failure throws the layered text, leaves neither colours nor planes and logs no
        // error.
        EXPECT_EQ(thrownMessage([&] { c.map(image); }), c.expected);
        EXPECT_EQ(image.colors(), 0);
        EXPECT_TRUE(image.planes().empty());
        EXPECT_TRUE(errors().empty()) << c.expected;
    }

    Image image = numbered(2, 2, 2);
    // Mapping an empty image or an empty colour range gives an empty image without throwing.
    image.map(Image());
    EXPECT_EQ(image.colors(), 0);
    image.map(source, COI(0, 0));
    EXPECT_EQ(image.colors(), 0);
}

TEST(ImgTest, CapacityWarnings) {
    const Image three = numbered(3, 2, 2);
    Image image = numbered(4, 2, 2);
    sharedCapture().take();
    // Each of the five calls leaves 3 colours in an image with room for 4 and logs one warning, in
    // call order.
    image.map(three);
    image.map(three, AOI(0, 1, 0, 1));
    image.map(three, COI(0, 3));
    const Plane* planes[] = {&three.color(0), &three.color(1), &three.color(2)};
    image.map(planes, 3);
    image.resize(3, 2, 2, ImgAlignment(), heap);
    const std::vector<std::string> texts = warnings();
    const char* const operations[] = {"map(img)", "map(img,aoi)", "map(img,coi)",
                                      "map(const matrix<T>* m[],SInt N)",
                                      "map(dc,dy,dx,align,alloc)"};
    ASSERT_EQ(texts.size(), 5u);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_NE(texts[i].find(std::string("] WAR: performance warning in ") + operations[i] +
                                ": img(3) capacity = 4"),
                  std::string::npos)
            << texts[i];
    }

    Image fresh;
    fresh.map(three);
    fresh.map(three);
    // An image that never held more colours than it maps logs nothing, even on a repeat.
    EXPECT_TRUE(warnings().empty());
}

TEST(ImgTest, CopyMovesSamples) {
    const Image source = numbered(3, 4, 4);
    Image target(3, 4, 4, ImgAlignment(16, 16, 4, 1, 0), heap);
    target.copy(source);
    // copy writes the samples into the target's own planes, whose alignment differs from the
    // source's.
    EXPECT_NE(target.color(2).data(), source.color(2).data());
    EXPECT_EQ(target.color(2)(3, 3), 2303);

    Image fewer(2, 4, 4, ImgAlignment(), heap);
    // A colour count mismatch throws with both sizes in the text.
    EXPECT_EQ(thrownMessage([&] { fewer.copy(source); }),
              "img<T>::copy(img): images differ in size: [2][4][4] != [3][4][4]");
}

TEST(ImgTest, DownsampleRGB) {
    const Image source = numbered(3, 5, 5);
    Image destination(3, 3, 3, ImgAlignment(), heap);
    ASSERT_FALSE(Brovik::downsampleRGB_NN(destination, source).isError());
    // Worked: output (1, 2) of colour 2 reads source row 2, column 4, which holds 2204.
    EXPECT_EQ(destination.color(2)(1, 2), 2204);

    Image gray(1, 3, 3, ImgAlignment(), heap);
    // A one-colour destination is refused.
    EXPECT_EQ(Brovik::downsampleRGB_NN(gray, source).getMsg(),
              "downsampleRGB_NN needs images with a least 3 color channels");

    Image larger(3, 6, 5, ImgAlignment(), heap);
    const ErrorValue refused = Brovik::downsampleRGB_NN(larger, source);
    // A destination larger than the source is refused with DataErr, code 2.
    EXPECT_EQ(refused.getErrorCode(), 2);
    EXPECT_EQ(refused.getMsg().rfind("Failed: <DataErr>  can't downsample since output image "
                                     "size [6][5] is larger than input image size [5][5]\n"
                                     "  (called by SarthMatrixIP_downsample:",
                                     0),
              0u)
        << refused.getMsg();
}

// Frame after frame the same image size is served from the pool.
TEST(ImgTest, PooledPlanesComeBackForTheNextFrame) {
    const Oxel::Memory::ManagedMemAllocator pooled;
    const void* first = nullptr;
    {
        Image frame(1, 120, 160, ImgAlignment(), pooled);
        // The block's address is kept to compare after the frame is destroyed at the end of this
        // scope.
        first = frame.color(0).memory()->data();
    }
    const Image next(1, 120, 160, ImgAlignment(), pooled);
    // A new frame of the same size gets the same block back from the pool.
    EXPECT_EQ(next.color(0).memory()->data(), first);
    // Releases the manager's pool at the end of the test.
    Oxel::Memory::MemoryManager::instance().freePool(false);
}

}  // namespace
