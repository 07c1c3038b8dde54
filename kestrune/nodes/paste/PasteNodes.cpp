/*
 * Places an image on a canvas and pastes it over a background, on the CPU and on the GPU.
 * placeImage clips the image's rectangle against the canvas in 64 bits and returns the matching
 * input and output areas. The CPU paste and the CPU overlay use those areas to copy row by row.
 * PasteSettings holds the canvas size, offset and background samples, and both paste nodes cap the
 * canvas side at kMaxPasteSide. Each compute wraps any ErrorValue with the node's id.
 */
#include "nodes/paste/PasteNodes.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "framework/GpuResource.h"

PlacedAreas placeImage(int64_t inWidth, int64_t inHeight, int64_t outWidth, int64_t outHeight,
                       int64_t x, int64_t y) {
    PlacedAreas areas;
    // Any side below 1 leaves both areas at their default, which counts as no overlap.
    if (inWidth < 1 || inHeight < 1 || outWidth < 1 || outHeight < 1) {
        return areas;
    }
    // The first and last covered canvas columns and rows. Example: a 25×20 image at (7, 3) on a
    // 40×30 canvas covers columns 7 to 31 and rows 3 to 22, so w is 25 and h is 20.
    const int64_t outX0 = std::max<int64_t>(x, 0);
    const int64_t outX1 = std::min(outWidth - 1, x + inWidth - 1);
    const int64_t outY0 = std::max<int64_t>(y, 0);
    const int64_t outY1 = std::min(outHeight - 1, y + inHeight - 1);
    if (outX1 < outX0 || outY1 < outY0) {
        return areas;
    }
    // Every value now lies inside one of the two images, so it fits 32 bits.
    const auto w = static_cast<int32_t>(outX1 - outX0 + 1);
    const auto h = static_cast<int32_t>(outY1 - outY0 + 1);
    areas.out = Brovik::AOI(static_cast<int32_t>(outY0), h, static_cast<int32_t>(outX0), w);
    // The input area is the output area shifted back by the offset. For a negative offset such as
    // x = −10, it starts at input column 10.
    areas.in = Brovik::AOI(static_cast<int32_t>(outY0 - y), h, static_cast<int32_t>(outX0 - x), w);
    return areas;
}

PasteSettings::PasteSettings(ParameterList& list)
    : outputWidth(list, "setXSize", "0"),
      outputHeight(list, "setYSize", "0"),
      xOffset(list, "setXOffset", "0"),
      yOffset(list, "setYOffset", "0"),
      red(list, "setBgColorRed", "0"),
      green(list, "setBgColorGreen", "0"),
      blue(list, "setBgColorBlue", "0") {}

unsigned short PasteSettings::background(int32_t color) const {
    // Colour 0 is red, 1 is green and 2 is blue; every other colour gets 0. For example, 70000
    // becomes 65535 and −5 becomes 0.
    const int value = color == 0 ? red : color == 1 ? green : color == 2 ? blue.get() : 0;
    // A value beyond 16 bits would wrap around in the sample.
    return static_cast<unsigned short>(std::clamp(value, 0, 65535));
}

// ---- CPU ----

PasteCpuNode::PasteCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                           Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcMonadic(id, alignment, allocator, DataAccessRead, true) {}

PasteCpuNode::~PasteCpuNode() = default;

void PasteCpuNode::paste() {
    const Image& input = inPort.getData();
    if (input.colors() < 1 || input.rows() < 1 || input.cols() < 1) {
        throw ErrorValue("invalid input image %s", input.toString().c_str());
    }
    // A canvas side below 1 falls back to the input's side. The limit check comes after this
    // fallback, so an input side above kMaxPasteSide fails too.
    const int32_t rows = mSettings.outputHeight >= 1 ? mSettings.outputHeight : input.rows();
    const int32_t cols = mSettings.outputWidth >= 1 ? mSettings.outputWidth : input.cols();
    if (rows > kMaxPasteSide || cols > kMaxPasteSide) {
        throw ErrorValue("invalid output image size %dx%d (each side must be at most %d)", cols,
                         rows, kMaxPasteSide);
    }
    Image& output = produceImage(outPort, input.colors(), rows, cols);
    const PlacedAreas areas =
        placeImage(input.cols(), input.rows(), cols, rows, mSettings.xOffset, mSettings.yOffset);
    debug("process: newsize %dx%d dC %d  inAOI %s  outAOI %s", mSettings.outputWidth.get(),
          mSettings.outputHeight.get(), input.colors(), areas.in.toString().c_str(),
          areas.out.toString().c_str());
    const Brovik::AOI& in = areas.in;
    const Brovik::AOI& out = areas.out;
    // Row by row: the background only where the input does not land. Without
    // an overlap the output is all background.
    for (int32_t c = 0; c < output.colors(); ++c) {
        const unsigned short fill = mSettings.background(c);
        Brovik::matrix<unsigned short>& plane = output.planes()[c];
        for (int32_t r = 0; r < rows; ++r) {
            unsigned short* row = plane.row(r);
            // Rows outside the overlap, and every row when nothing overlaps, are all background.
            if (areas.empty() || r < out.y || r >= out.y + out.h) {
                std::fill(row, row + cols, fill);
                continue;
            }
            const unsigned short* from = input.planes()[c].row(in.y + r - out.y) + in.x;
            std::fill(row, row + out.x, fill);
            // The overlap is a straight sample copy, with the background filled to its left and
            // right.
            std::memcpy(row + out.x, from, static_cast<size_t>(out.w) * sizeof(unsigned short));
            std::fill(row + out.x + out.w, row + cols, fill);
        }
    }
    outPort.dirty = false;
    outPort.setMetaData(inPort.getMetaData());
}

void PasteCpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        paste();
    } catch (const ErrorValue& failure) {
        error("process failed: %s", failure.getMsg().c_str());
        ErrorValue wrapped = failure;
        throw wrapped.addMessage("Processing failed in node %s", getId().toString().c_str());
    }
}

// ---- GPU ----

PasteGpuNode::PasteGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
    : NodeGpuProcMonadic(id, context, DataAccessRead, true), mOutputTexture(context) {}

PasteGpuNode::~PasteGpuNode() = default;

void PasteGpuNode::paste() {
    vandor::Texture& input = inPort.getData();
    const int32_t inWidth = input.getWidth();
    const int32_t inHeight = input.getHeight();
    // These assignments write into the settings, so the input's size stays as the canvas size for
    // later frames until a new size message arrives.
    if (mSettings.outputWidth < 1) {
        mSettings.outputWidth = inWidth;
    }
    if (mSettings.outputHeight < 1) {
        mSettings.outputHeight = inHeight;
    }
    // No offset and a canvas of the input's size would reproduce the input, so the input texture
    // is handed on without drawing.
    if (mSettings.xOffset == 0 && mSettings.yOffset == 0 && mSettings.outputWidth == inWidth &&
        mSettings.outputHeight == inHeight) {
        outPort.texture = input;
        outPort.dirty = false;
        // The metadata travels also when the texture is handed on.
        outPort.setMetaData(inPort.getMetaData());
        return;
    }
    if (mSettings.outputWidth > kMaxPasteSide || mSettings.outputHeight > kMaxPasteSide) {
        throw ErrorValue("invalid output image size %dx%d (each side must be at most %d)",
                         mSettings.outputWidth.get(), mSettings.outputHeight.get(), kMaxPasteSide);
    }
    if (!mOutputTexture.isValid() || mOutputTexture.getWidth() != mSettings.outputWidth ||
        mOutputTexture.getHeight() != mSettings.outputHeight) {
        vandor::Texture made(context);
        vandor::throwIfError(made.createLike(mSettings.outputWidth, mSettings.outputHeight, input));
        mOutputTexture = made;
    }
    {
        vandor::scoped_bind bound(mOutputTexture.getFrameBuffer());
        // The background samples are read on an 8-bit scale here, so 255 is full intensity, unlike
        // the 16-bit samples of the CPU node.
        glClearColor(static_cast<float>(mSettings.red) / 255.0f,
                     static_cast<float>(mSettings.green) / 255.0f,
                     static_cast<float>(mSettings.blue) / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        // Under the frame buffer's projection the quad's row 0 lands at the
        // bottom of its extent: this puts the input's first row at the y offset.
        glTranslatef(static_cast<float>(mSettings.xOffset),
                     -static_cast<float>(static_cast<int64_t>(mSettings.yOffset) -
                                         mSettings.outputHeight + inHeight),
                     0.0f);
        // As in the overlay, the draw error is thrown only after the matrix is popped.
        const ErrorValue drawn = input.render(0, 0);
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        vandor::throwIfError(drawn);
    }
    outPort.texture = mOutputTexture;
    outPort.dirty = false;
    outPort.setMetaData(inPort.getMetaData());
}

void PasteGpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        paste();
    } catch (const ErrorValue& failure) {
        error("Process failed: %s", failure.getMsg().c_str());
        ErrorValue wrapped = failure;
        throw wrapped.addMessage("Processing failed in node %s.", getId().toString().c_str());
    }
}
