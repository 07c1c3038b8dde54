/*
 * Checks on a GL context that the GPU viewer propagates data and fails while unconnected, with a
 * message naming the node and one log line. Once connected, it must share the producer's texture
 * and metadata.
 */
#include "nodes/viewer/ViewerGpuNode.h"

#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/tests/ThrownMessage.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/GpuTest.h"
#include "framework/tests/support/PortHostNode.h"

namespace {

using kestrune_test::thrownMessage;
using ::testing::ElementsAre;

using ViewerGpuNodeTest = kestrune_test::GpuTest;

TEST_F(ViewerGpuNodeTest, SharesTheProducersTextureAndMetadata) {
    kestrune_test::startLogCapture();
    kestrune_test::PortHostNode host(ElementIdHashedString("Host", "h"));
    NodePortOutTexture produced(&host, &context, "out");
    host.answer("out", &produced);
    // The producer gets a real texture, so the viewer's copy can be compared by id.
    ASSERT_FALSE(produced.texture
                     .createWithPlanes(4, 2, 1, GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST, GL_NEAREST,
                                       GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE)
                     .isError());
    produced.metaData.set(new MetaDatum("Take", std::string("A001")));

    ViewerGpuNode viewer(ElementIdHashedString("Viewer", "v"), &context);
    EXPECT_EQ(viewer.inPort.dataAccessPolicy, DataAccessPropagate);
    EXPECT_EQ(viewer.getDataAccessPolicy(), DataAccessPropagate);
    // Drops log lines from setup, so only the failure's line is checked.
    kestrune_test::takeLoggedTexts();
    EXPECT_EQ(thrownMessage([&] { viewer.process(&viewer.outPort, nullptr); }),
              "Processing failed in node ElementID(Viewer:v)\n  - Node port in is not connected");
    EXPECT_THAT(kestrune_test::takeLoggedTexts(),
                ElementsAre("ElementID(Viewer:v)::process failed: Node port in is not connected"));
    // A failed pass leaves the output dirty.
    EXPECT_TRUE(viewer.outPort.dirty);

    viewer.inPort.connect(&produced);
    viewer.process(&viewer.outPort, nullptr);
    EXPECT_FALSE(viewer.outPort.dirty);
    EXPECT_EQ(viewer.outPort.texture.getId(), produced.texture.getId());
    // Two holders of the texture's state, producer and viewer, show that the storage is shared,
    // not copied.
    EXPECT_EQ(viewer.outPort.texture.state().count(), 2);
    EXPECT_EQ(viewer.outPort.metaData.count("Take"), 1);
}

}  // namespace
