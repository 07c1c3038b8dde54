/*
 * Implements the two-input overlay on the CPU and on the GPU, and both share one OverlaySettings
 * for blend percent and offset. Each compute calls overlay and wraps any ErrorValue with the node
 * id. With exactly one input connected, that input is handed on unchanged. With both connected,
 * placeImage from the paste nodes clips image 1 against image 0's canvas. Only the clipped area is
 * blended; everything else is image 0. The GPU node builds its shader program on first use and
 * retries on the next frame if the build fails. It keeps its output texture across frames until
 * the size changes.
 */
#include "nodes/paste/OverlayNodes.h"

#include <GL/glew.h>

#include <algorithm>

#include "Shaders/OverlayFrag.h"
#include "Shaders/OverlayVert.h"
#include "framework/GpuResource.h"
#include "nodes/paste/PasteNodes.h"

const char* const OverlayGpuNode::kVertexShader = Shaders::OverlayVert;
const char* const OverlayGpuNode::kFragmentShader = Shaders::OverlayFrag;

namespace {

unsigned short blendSample(unsigned short s0, unsigned short s1, double b, double keep) {
    const double v = s1 * b + s0 * keep;
    if (v < 0.0) {
        return 0;
    }
    return v >= 65535.5 ? 65535 : static_cast<unsigned short>(v + 0.5);
}

}  // namespace

OverlaySettings::OverlaySettings(ParameterList& list)
    : blendPercent(list, "setBlendfactorAsPercent", {"50", std::string("50%")}),
      xOffset(list, "setXOffset", "0"),
      yOffset(list, "setYOffset", "0") {}

// ---- CPU ----

OverlayCpuNode::OverlayCpuNode(const ElementIdHashedString& id,
                               const Brovik::ImgAlignment& alignment,
                               Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcDyadic(id, alignment, allocator, DataAccessRead) {}

OverlayCpuNode::~OverlayCpuNode() = default;

void OverlayCpuNode::copyOnly(NodePortInImg& in, const char* which) {
    const Image& image = in.getData();
    if (image.colors() < 1 || image.rows() < 1 || image.cols() < 1) {
        throw ErrorValue("invalid input image %s", image.toString().c_str());
    }
    debug("OverlayCpuNode::process(): input %s only : dC %ld  dY %ld  dX %ld", which,
          static_cast<long>(image.colors()), static_cast<long>(image.rows()),
          static_cast<long>(image.cols()));
    Image& output = produceImage(outPort, image.colors(), image.rows(), image.cols());
    output.copy(image);
    outPort.dirty = false;
    outPort.setMetaData(in.getMetaData());
}

void OverlayCpuNode::overlay() {
    // A missing in0 with a connected in1 copies in1. Any other case with in1 unconnected copies
    // in0, whatever the state of in0.
    if (inPort0.connectedPort == nullptr && inPort1.connectedPort != nullptr) {
        copyOnly(inPort1, "1");
        return;
    }
    if (inPort1.connectedPort == nullptr) {
        copyOnly(inPort0, "0");
        return;
    }
    const Image& image0 = inPort0.getData();
    const Image& image1 = inPort1.getData();
    const int32_t c0 = image0.colors();
    const int32_t c1 = image1.colors();
    for (const Image* image : {&image0, &image1}) {
        if (image->colors() < 1 || image->rows() < 1 || image->cols() < 1) {
            throw ErrorValue("invalid input image %s", image->toString().c_str());
        }
    }
    // The output takes image 0's size and the larger colour count. An image with fewer colours
    // reuses its last plane for the extra colours, through the std::min index below.
    const int32_t colors = std::max(c0, c1);
    const int32_t rows = image0.rows();
    const int32_t cols = image0.cols();
    debug("OverlayCpuNode::process output image size is %d colors, %dx%d", colors, rows, cols);
    Image& output = produceImage(outPort, colors, rows, cols);
    // Example: image 1 of 25×20 at offset (−10, −5) on a 40×30 canvas gives out = x 0, w 15, y 0,
    // h 15 and in = x 10, y 5. Only that 15×15 corner is blended.
    const PlacedAreas areas =
        placeImage(image1.cols(), image1.rows(), cols, rows, mSettings.xOffset, mSettings.yOffset);
    debug("OverlayCpuNode::process(): inAOI %s  outAOI %s", areas.in.toString().c_str(),
          areas.out.toString().c_str());
    const Brovik::AOI& in = areas.in;
    const Brovik::AOI& out = areas.out;
    const double b = mSettings.blendFactor();
    const double keep = 1.0 - b;
    for (int32_t c = 0; c < colors; ++c) {
        const Brovik::matrix<unsigned short>& plane0 = image0.planes()[std::min(c, c0 - 1)];
        const Brovik::matrix<unsigned short>& plane1 = image1.planes()[std::min(c, c1 - 1)];
        Brovik::matrix<unsigned short>& target = output.planes()[c];
        for (int32_t r = 0; r < rows; ++r) {
            const unsigned short* from0 = plane0.row(r);
            unsigned short* to = target.row(r);
            if (areas.empty() || r < out.y || r >= out.y + out.h) {
                std::copy(from0, from0 + cols, to);
                continue;
            }
            // Maps the canvas row back to image 1's row, starting at in.x. The copies on either
            // side of this keep image 0's samples left and right of the overlap.
            const unsigned short* from1 = plane1.row(in.y + r - out.y) + in.x;
            std::copy(from0, from0 + out.x, to);
            for (int32_t x = 0; x < out.w; ++x) {
                to[out.x + x] = blendSample(from0[out.x + x], from1[x], b, keep);
            }
            std::copy(from0 + out.x + out.w, from0 + cols, to + out.x + out.w);
        }
    }
    outPort.dirty = false;
    // Image 0's metadata is the base, and image 1's is merged into it.
    MetaDataMap metaData(inPort0.getMetaData());
    metaData.merge(inPort1.getMetaData());
    outPort.setMetaData(metaData);
}

void OverlayCpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        overlay();
    } catch (const ErrorValue& failure) {
        error("process failed: %s", failure.getMsg().c_str());
        // The caught error is const, so a copy receives the extra node message before it is thrown
        // again.
        ErrorValue wrapped = failure;
        throw wrapped.addMessage("Processing failed in node %s", getId().toString().c_str());
    }
}

// ---- GPU ----

OverlayGpuNode::OverlayGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : NodeGpuProcDyadic(id, context), mOutputTexture(context), mBlendProgram(context) {
    inPort0.dataAccessPolicy = DataAccessRead;
    inPort1.dataAccessPolicy = DataAccessRead;
}

OverlayGpuNode::~OverlayGpuNode() = default;

void OverlayGpuNode::buildProgramIfNeeded() {
    if (mProgramBuilt) {
        return;
    }
    // The counter goes up before the attempt, so it counts failed builds too. mProgramBuilt is set
    // only after success, so a failed frame leaves the next frame to try again.
    ++programBuilds;
    ErrorValue built = mBlendProgram.apply("", kVertexShader, fragmentShaderSource());
    if (built.isError()) {
        throw built.addMessage("Internal shader error.");
    }
    {
        vandor::scoped_bind bound(mBlendProgram);
        // Image 0 samples from texture unit 0 and image 1 from unit 1. These match the bind of
        // image0 at unit 0 and the render of image1 at unit 1 in overlay.
        mBlendProgram.setUniform("u_sImage0", 0);
        mBlendProgram.setUniform("u_sImage1", 1);
        glUniform1f(mBlendProgram.getUniformLocation("u_fBlend"), 1.0f);
    }
    mProgramBuilt = true;
}

void OverlayGpuNode::overlay() {
    buildProgramIfNeeded();
    const bool has0 = inPort0.connectedPort != nullptr;
    const bool has1 = inPort1.connectedPort != nullptr;
    if (has0 != has1) {
        NodePortInTexture& only = has0 ? inPort0 : inPort1;
        outPort.texture = only.getData();
        outPort.dirty = false;
        // The metadata travels also when the texture is handed on.
        outPort.setMetaData(only.getMetaData());
        return;
    }
    vandor::Texture image0 = inPort0.getData();
    vandor::Texture image1 = inPort1.getData();
    debug("texIn0 %dx%d", image0.getWidth(), image0.getHeight());
    debug("texIn1 %dx%d", image1.getWidth(), image1.getHeight());
    const int32_t width = image0.getWidth();
    const int32_t height = image0.getHeight();
    if (!mOutputTexture.isValid() || mOutputTexture.getWidth() != width ||
        mOutputTexture.getHeight() != height) {
        vandor::Texture made(context);
        // The output texture is rebuilt only when missing or when image 0's size changes. Images
        // with different plane counts get a four-plane texture instead of copying image 0's
        // layout.
        if (image0.getPlanes() == image1.getPlanes()) {
            vandor::throwIfError(made.createLike(width, height, image0));
        } else {
            vandor::throwIfError(made.createWithPlanes(width, height, 4, GL_TEXTURE_RECTANGLE_ARB,
                                                       GL_LINEAR, GL_NEAREST, GL_CLAMP_TO_EDGE,
                                                       GL_CLAMP_TO_EDGE));
        }
        mOutputTexture = made;
    }
    {
        vandor::scoped_bind target(mOutputTexture.getFrameBuffer());
        // Image 0 is drawn first as the base, so outside image 1 the result is image 0.
        vandor::throwIfError(image0.render(0, 0));
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        // As in the paste: image 1's first row lands at the y offset.
        glTranslatef(static_cast<float>(mSettings.xOffset),
                     -static_cast<float>(static_cast<int64_t>(image1.getHeight()) - height +
                                         mSettings.yOffset),
                     0.0f);
        ErrorValue drawn;
        {
            vandor::scoped_bind program(mBlendProgram);
            glUniform1f(mBlendProgram.getUniformLocation("u_fBlend"),
                        static_cast<float>(mSettings.blendFactor()));
            glUniform1f(mBlendProgram.getUniformLocation("u_fOffsetX"),
                        static_cast<float>(mSettings.xOffset));
            glUniform1f(mBlendProgram.getUniformLocation("u_fOffsetY"),
                        static_cast<float>(mSettings.yOffset));
            vandor::scoped_bind base(image0, 0);
            // The draw error is kept and thrown only after the matrix is popped, so a failed draw
            // still leaves the modelview stack balanced.
            drawn = image1.render(1, 0);
        }
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        vandor::throwIfError(drawn);
    }
    outPort.texture = mOutputTexture;
    outPort.dirty = false;
    MetaDataMap metaData(inPort0.getMetaData());
    metaData.merge(inPort1.getMetaData());
    outPort.setMetaData(metaData);
}

void OverlayGpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        overlay();
    } catch (const ErrorValue& failure) {
        error("Process failed: %s", failure.getMsg().c_str());
        ErrorValue wrapped = failure;
        throw wrapped.addMessage("Processing failed in node %s.", getId().toString().c_str());
    }
}
