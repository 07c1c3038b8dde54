/*
 * Implements the GPU colour-balance nodes. The plain node scales the planes by red, green and blue
 * gain uniforms through the shared channel-gain program. The Bayer node reads each mosaic site's
 * gain from a 2 x 2 float texture instead. Its receiveMsg marks that texture stale whenever a
 * message dirties the outputs, and prepare rebuilds and uploads it once per change, before the
 * draw. Both nodes pass the data offset on the shaders' normalised scale.
 */
#include "nodes/color/ColorBalanceGpuNodes.h"

#include <GL/glew.h>

#include "Shaders/BayerColorBalanceFrag.h"
#include "nodes/color/ColorAdjustmentGpuNodes.h"

ColorBalanceGpuNode::ColorBalanceGpuNode(const ElementIdHashedString& id,
                                         vandor::GpuContext* context)
    : ColorGpuNode(id, context), ColorBalanceNodeBase(parameters, id) {}

std::string ColorBalanceGpuNode::getFragmentShaderSource() const {
    return channelGainProgram();
}

void ColorBalanceGpuNode::setUniforms() {
    setFloat("uRed", redGain);
    setFloat("uGreen", greenGain);
    setFloat("uBlue", blueGain);
    // The offset is a 16-bit code, and dividing by 65535 puts it on the shaders' scale: a code of
    // 4096 becomes about 0.0625.
    setFloat("uDataOffset", imageDataOffset / 65535.0);
}

BayerColorBalanceGpuNode::BayerColorBalanceGpuNode(const ElementIdHashedString& id,
                                                   vandor::GpuContext* context)
    : ColorGpuNode(id, context), BayerColorBalanceNodeBase(parameters, id), factors(context) {}

Node::MsgResult BayerColorBalanceGpuNode::receiveMsg(const NamedValue& message) {
    MsgResult result = ColorGpuNode::receiveMsg(message);
    // Any message that dirties the outputs may have changed the pattern or a gain, so only the
    // flag is set here. The texture itself is rebuilt by prepare on the next frame.
    if (result.outputsDirty) {
        factorsChanged = true;
    }
    return result;
}

std::string BayerColorBalanceGpuNode::getFragmentShaderSource() const {
    return Shaders::BayerColorBalanceFrag;
}

ErrorValue BayerColorBalanceGpuNode::initShader() {
    vandorTextureInternalFormat internalFormat;
    vandorTextureExternalFormat externalFormat;
    ErrorValue result = internalFormat.choose(1, 32);
    if (!result.isError()) {
        result = externalFormat.choose(1, 32);
    }
    if (!result.isError()) {
        // Normalised coordinates: pixel (x, y) reads texel (x mod 2, y mod 2).
        result = factors.create(2, 2, internalFormat, externalFormat, GL_TEXTURE_2D, GL_NEAREST,
                                GL_NEAREST, GL_REPEAT, GL_REPEAT);
    }
    if (result.isError()) {
        return result;
    }
    return buildProgram({"uImage", "uFactors"});
}

void BayerColorBalanceGpuNode::prepare(const vandor::Texture&) {
    if (!factorsChanged) {
        return;
    }
    // Left set by a failure: the next frame builds the factors again.
    const BayerSiteGains gains = bayerSiteGains(pattern(), redGain, greenGain, blueGain);
    // The texels go in row-major order, [0][0], [0][1], [1][0], [1][1], so texel (x, y) of the 2 x
    // 2 texture holds gains[y][x].
    const float texels[4] = {static_cast<float>(gains[0][0]), static_cast<float>(gains[0][1]),
                             static_cast<float>(gains[1][0]), static_cast<float>(gains[1][1])};
    vandor::throwIfError(factors.upload(texels));
    // Counts the uploads, so a check can see that an unchanged frame uploads nothing.
    ++factorUploads;
    factorsChanged = false;
}

void BayerColorBalanceGpuNode::setUniforms() {
    // The gains reach the program through the factor texture, so the offset is the only uniform
    // set here.
    setFloat("uDataOffset", imageDataOffset / 65535.0);
}
