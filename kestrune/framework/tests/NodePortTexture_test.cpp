/*
 * Tests texture ports. The out port is built with a context that its texture keeps, and setTexture
 * stores a texture and clears dirty. The in port reads the out port's texture through a
 * connection, throwing until it is connected and clearing newData on read.
 */
#include "framework/NodePortTexture.h"

#include <gtest/gtest.h>

#include "framework/tests/support/PortHostNode.h"
#include "framework/tests/support/StandInTexture.h"

namespace {

using kestrune_test::PortHostNode;
using kestrune_test::StandInTexture;

TEST(NodePortTextureTest, TexturePortsKeepTheirTexture) {
    PortHostNode producer(ElementIdHashedString("Producer", "p"));
    PortHostNode consumer(ElementIdHashedString("Consumer", "c"));
    int context = 0;
    NodePortOutTextureOf<StandInTexture> out(&producer, &context, "out");
    EXPECT_EQ(out.texture.context, &context);
    EXPECT_EQ(out.getDataType().name(), "Texture");

    StandInTexture made(&context);
    made.name = 5;
    out.setTexture(made);
    EXPECT_FALSE(out.dirty);
    // freeData returns false and keeps the texture, whose name is still 5.
    EXPECT_FALSE(out.freeData());
    EXPECT_EQ(out.texture.name, 5);

    NodePortInTextureOf<StandInTexture> in(&consumer, "in");
    EXPECT_THROW(in.getData(), ErrorValue);
    in.connect(&out);
    in.newData = true;
    EXPECT_EQ(in.getData().name, 5);
    EXPECT_FALSE(in.newData);
}

}  // namespace
