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
    EXPECT_EQ(&read, &out.image);

    out.setImage(out.image);
    EXPECT_EQ(out.image.colors(), 3);
}

TEST_F(NodePortImgTest, FreeDataDropsTheImage) {
    out.setImage(makeImage(2, 2, 1));
    EXPECT_TRUE(out.freeData());
    EXPECT_EQ(out.image.colors(), 0);
    EXPECT_EQ(out.image.rows(), 0);
    EXPECT_EQ(out.image.cols(), 0);
}

}  // namespace
