/*
 * Tests image ports: NodePortOutImg holds the image a producer node made, and NodePortInImg reads
 * it through a connection. setImage shares the planes of an image and clears dirty, and reading
 * from the in port clears newData. produce hands back a writable image of the requested size,
 * allocating its own planes whenever the current ones are shared with another image.
 */
#include "framework/NodePortImg.h"

#include <gtest/gtest.h>

#include "framework/tests/support/FixtureNodes.h"
#include "framework/tests/support/PortHostNode.h"
#include "core/tests/ThrownMessage.h"

namespace {

using kestrune_test::makeImage;
using kestrune_test::PortHostNode;

class NodePortImgTest : public ::testing::Test {
protected:
    PortHostNode producer{ElementIdHashedString("Producer", "p")};
    PortHostNode consumer{ElementIdHashedString("Consumer", "c")};
    NodePortOutImg out{&producer, "out"};
    NodePortInImg in{&consumer, "in"};
};

TEST_F(NodePortImgTest, ReadingNeedsAConnection) {
    // Reading before connect throws, and the message names the port.
    EXPECT_EQ(kestrune_test::thrownMessage([&] { in.getData(); }), "Node port in is not connected");
}

TEST_F(NodePortImgTest, SetImageSharesThePlanesAndReadingClearsNewData) {
    const kestrune_test::Image source = makeImage(2, 3, 7);
    out.setImage(source);
    EXPECT_FALSE(out.dirty);
    EXPECT_EQ(out.image.color(0).data(), source.color(0).data());

    in.connect(&out);
    in.newData = true;
    NodePortOutImg::Image& read = in.getData();
    EXPECT_FALSE(in.newData);
    // The in port returns the producer port's own image, not a copy.
    EXPECT_EQ(&read, &out.image);

    // Passing the port its own image keeps the image intact: three colors remain.
    out.setImage(out.image);
    EXPECT_EQ(out.image.colors(), 3);
}

TEST_F(NodePortImgTest, FreeDataDropsTheImage) {
    out.setImage(makeImage(2, 2, 1));
    EXPECT_TRUE(out.freeData());
    EXPECT_EQ(out.image.colors(), 0);
    EXPECT_EQ(out.image.rows(), 0);
    EXPECT_EQ(out.image.cols(), 0);
    // An emptied image also resets its alignment to the value given here.
    EXPECT_EQ(out.image.alignment(), Brovik::ImgAlignment(64, 16, 0, 8, 1));
}

TEST_F(NodePortImgTest, ProduceNeverWritesIntoSharedPlanes) {
    const Brovik::ImgAlignment alignment;
    const Oxel::Memory::StandardMemAllocator heap;
    const kestrune_test::Image upstream = makeImage(2, 3, 7);
    // Both ways of sharing, setImage and map, must make produce allocate: the produced planes
    // differ from upstream's, and filling them with 9 leaves upstream at 7.
    const struct {
        const char* how;
        void (*share)(NodePortOutImg& port, const kestrune_test::Image& image);
    } cases[] = {
        {"setImage",
         [](NodePortOutImg& port, const kestrune_test::Image& image) { port.setImage(image); }},
        {"map",
         [](NodePortOutImg& port, const kestrune_test::Image& image) { port.image.map(image); }},
    };
    for (const auto& c : cases) {
        c.share(out, upstream);
        out.dirty = true;
        kestrune_test::Image& produced = out.produce(3, 2, 3, alignment, heap);
        EXPECT_FALSE(out.dirty) << c.how;
        EXPECT_NE(produced.color(0).data(), upstream.color(0).data()) << c.how;
        produced.color(0).fill(9);
        EXPECT_TRUE(kestrune_test::allSamplesAre(upstream, 7)) << c.how;
    }
}

TEST_F(NodePortImgTest, ProduceKeepsItsOwnPlanesWhileTheSizeStays) {
    const Brovik::ImgAlignment alignment;
    const Oxel::Memory::StandardMemAllocator heap;
    const unsigned short* first = out.produce(3, 2, 3, alignment, heap).color(2).data();
    // The same size twice returns the same planes; a larger row count gets an image of the new
    // size with the alignment asked for.
    EXPECT_EQ(out.produce(3, 2, 3, alignment, heap).color(2).data(), first);
    kestrune_test::Image& larger = out.produce(3, 4, 3, alignment, heap);
    EXPECT_EQ(larger.rows(), 4);
    EXPECT_EQ(larger.alignment(), alignment);
}

}  // namespace
