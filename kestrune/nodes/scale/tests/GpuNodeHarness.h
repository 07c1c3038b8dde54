/*
 * Test fixture for GPU node tests. A PortHostNode answers the port names out0 and out1 with two
 * output textures that tests fill from images through upload. download reads a texture back into a
 * three-plane image. Log capture starts in SetUp, and TearDown takes the captured texts.
 */
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "framework/GpuImageTransfer.h"
#include "framework/NodePortTexture.h"
#include "framework/tests/support/CapturedLog.h"
#include "framework/tests/support/GpuTest.h"
#include "framework/tests/support/PortHostNode.h"
#include "nodes/paste/PastePlugin.h"
#include "nodes/scale/tests/ScaleNodeHarness.h"

// The GPU twins of the paste and overlay tests: producer textures that hold
// the input images, and the output read back as a 3-colour image.
namespace scale_nodes_test {

class GpuNodeTest : public kestrune_test::GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        kestrune_test::startLogCapture();
        // Binds the port names to the two sources, so anything asking the host for out0 or out1
        // gets these textures.
        host.answer("out0", &source0);
        host.answer("out1", &source1);
    }
    // Drains the texts captured since SetUp without checking them.
    void TearDown() override { kestrune_test::takeLoggedTexts(); }

    // A function-local static, built on first use and shared by every test in the process.
    static const PasteNodesPlugin& plugin() {
        static const PasteNodesPlugin instance;
        return instance;
    }
    void upload(NodePortOutTexture& source, const Image& image) {
        ASSERT_FALSE(vandor::prepareTextureFor(source.texture, &context, image).isError());
        ASSERT_FALSE(vandor::uploadImage(image, source.texture).isError());
        // Reached only when both prepare and upload succeed; a failed ASSERT returns early and
        // leaves dirty as it was.
        source.dirty = false;
    }
    Image download(vandor::Texture& texture) {
        // Always allocates three planes whatever the texture holds, with rows taken from the
        // height and columns from the width.
        Image read(3, texture.getHeight(), texture.getWidth(), Brovik::ImgAlignment(), heap());
        const ErrorValue downloaded = vandor::downloadImage(texture, read);
        EXPECT_FALSE(downloaded.isError()) << downloaded.getMsg();
        return read;
    }

    // Declared before the two sources because their initialisers take its address; context comes
    // from the GpuTest base.
    kestrune_test::PortHostNode host{ElementIdHashedString("Host", "h")};
    NodePortOutTexture source0{&host, &context, "out0"};
    NodePortOutTexture source1{&host, &context, "out1"};
};

}  // namespace scale_nodes_test
