/*
 * Checks OutImages::setImg, which keeps one image and one metadata map per output key. An empty
 * image adds nothing, while setting the same key again keeps a single entry that shares the new
 * image's plane memory and replaces the earlier metadata instead of merging it.
 */
#include "graph/OutImages.h"

#include <gtest/gtest.h>

namespace {

const Oxel::Memory::StandardMemAllocator heap;

TEST(OutImagesTest, SetImgSharesPlanesAndReplacesMetadata) {
    OutImages out;
    EXPECT_EQ(out.marker, 5551);
    out.setImg("view.out", Brovik::img<unsigned short>(), MetaDataMap());
    EXPECT_TRUE(out.images.empty());
    EXPECT_TRUE(out.metaData.empty());

    Brovik::img<unsigned short> image(3, 4, 5, Brovik::ImgAlignment(), heap);
    MetaDataMap first;
    first.set(new MetaDatum("a", 1));
    out.setImg("view.out", image, first);
    MetaDataMap second;
    second.set(new MetaDatum("b", 2));
    out.setImg("view.out", image, second);
    ASSERT_EQ(out.images.size(), 1u);
    EXPECT_EQ(out.images["view.out"].planes()[0].data(), image.planes()[0].data());
    EXPECT_EQ(out.metaData["view.out"].count("a"), 0);
    EXPECT_EQ(out.metaData["view.out"].count("b"), 1);
}

}  // namespace
