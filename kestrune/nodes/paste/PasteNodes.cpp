#include "nodes/paste/PasteNodes.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "framework/GpuResource.h"
#include "nodes/paste/OverlayNodes.h"

const char* const PasteNodesPlugin::kPasteType = "Paste";
const char* const PasteNodesPlugin::kOverlayType = "Overlay";

namespace {

struct PasteParameter {
    const char* type;
    const char* name;
    const char* defaultText;
};

const PasteParameter kParameters[] = {
    {"Paste", "setXSize", "0"},       {"Paste", "setYSize", "0"},
    {"Paste", "setXOffset", "0"},     {"Paste", "setYOffset", "0"},
    {"Paste", "setBgColorRed", "0"},  {"Paste", "setBgColorGreen", "0"},
    {"Paste", "setBgColorBlue", "0"}, {"Overlay", "setBlendfactorAsPercent", "50%"},
    {"Overlay", "setXOffset", "0"},   {"Overlay", "setYOffset", "0"},
};

bool isPasteType(const std::string& type) {
    return type == PasteNodesPlugin::kPasteType || type == PasteNodesPlugin::kOverlayType;
}

unsigned short backgroundSample(std::map<int32_t, int32_t>& background, int32_t color) {
    // A value beyond 16 bits would wrap around in the sample.
    return static_cast<unsigned short>(std::clamp(background[color], 0, 65535));
}

}  // namespace

std::vector<const char*> PasteNodesPlugin::getNodeTypes() const {
    return {kPasteType, kOverlayType};
}

Node* PasteNodesPlugin::createGpuNode(const std::string& type, ElementIdHashedString id,
                                      vandor::GpuContext* context) const {
    if (type == kPasteType) {
        return new PasteGpuNode(id, context);
    }
    if (type == kOverlayType) {
        return new OverlayGpuNode(id, context);
    }
    return nullptr;
}

Node* PasteNodesPlugin::createCpuNode(const std::string& type, ElementIdHashedString id,
                                      Brovik::ImgAlignment alignment,
                                      Oxel::Memory::MemAllocator* allocator) const {
    if (type == kPasteType) {
        return new PasteCpuNode(id, alignment, allocator);
    }
    if (type == kOverlayType) {
        return new OverlayCpuNode(id, alignment, allocator);
    }
    return nullptr;
}

bool PasteNodesPlugin::hasGpu(const std::string& type) const {
    return isPasteType(type);
}

bool PasteNodesPlugin::hasCpu(const std::string& type) const {
    return isPasteType(type);
}

void PasteNodesPlugin::getParameters(const std::string& type, MessageDeclarationMap& out) const {
    for (const PasteParameter& row : kParameters) {
        if (type == row.type) {
            out[row.name] = MessageDeclaration(row.name, MessageTypeInt);
        }
    }
}

const char* PasteNodesPlugin::getParameterDescription(const std::string&,
                                                      const std::string&) const {
    return nullptr;
}

const char* PasteNodesPlugin::getParameterDefault(const std::string& type,
                                                  const std::string& param) const {
    for (const PasteParameter& row : kParameters) {
        if (type == row.type && param == row.name) {
            return row.defaultText;
        }
    }
    return nullptr;
}

void PasteNodesPlugin::getPortNames(const std::string& type, std::vector<std::string>& inNames,
                                    std::vector<std::string>& outNames) const {
    if (type == kPasteType) {
        inNames.push_back("in");
    } else if (type == kOverlayType) {
        inNames.push_back("in0");
        inNames.push_back("in1");
    } else {
        return;
    }
    outNames.push_back("out");
}

void PasteNodesPlugin::getVersion(const std::string& type, uint32_t& major, uint32_t& minor,
                                  uint32_t& patch, uint32_t& build) const {
    const bool known = isPasteType(type);
    major = known ? 1 : 0;
    minor = 0;
    patch = 0;
    build = known ? 1 : 0;
}

std::vector<std::string> PasteNodesPlugin::getDescription(const std::string&) const {
    return {"Combine Images"};
}

bool PasteNodesPlugin::canBeDisabled(const std::string&) const {
    return false;
}

PlacedAreas placeImage(int64_t inWidth, int64_t inHeight, int64_t outWidth, int64_t outHeight,
                       int64_t x, int64_t y) {
    PlacedAreas areas;
    if (inWidth < 1 || inHeight < 1 || outWidth < 1 || outHeight < 1) {
        return areas;
    }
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
    areas.in = Brovik::AOI(static_cast<int32_t>(outY0 - y), h, static_cast<int32_t>(outX0 - x), w);
    return areas;
}

Node::MsgResult receivePasteMessage(Node& node, const NamedValue& message, int32_t& outputWidth,
                                    int32_t& outputHeight, int32_t& xOffset, int32_t& yOffset,
                                    std::map<int32_t, int32_t>& background) {
    const std::string& name = message.name;
    int32_t* field = name == "setXSize"          ? &outputWidth
                     : name == "setYSize"        ? &outputHeight
                     : name == "setXOffset"      ? &xOffset
                     : name == "setYOffset"      ? &yOffset
                     : name == "setBgColorRed"   ? &background[0]
                     : name == "setBgColorGreen" ? &background[1]
                     : name == "setBgColorBlue"  ? &background[2]
                                                 : nullptr;
    if (field == nullptr) {
        Node::MsgResult unknown;
        unknown.returnType = Node::UnknownMessage;
        return unknown;
    }
    return applyMessageValue<int>(node.id, message, [&](int value, Node::MsgResult& result) {
        if (value != *field) {
            *field = value;
            node.setDirty();
            result.outputsDirty = true;
        }
    });
}

// ---- CPU ----

PasteCpuNode::PasteCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                           Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcMonadic(id, alignment, allocator, DataAccessRead, true) {}

PasteCpuNode::~PasteCpuNode() = default;

Node::MsgResult PasteCpuNode::receiveMsg(const NamedValue& message) {
    const MsgResult result = receivePasteMessage(*this, message, mOutputWidth, mOutputHeight,
                                                 mXOffset, mYOffset, mBackground);
    return result.returnType == UnknownMessage ? NodeImgProcMonadic::receiveMsg(message) : result;
}

void PasteCpuNode::paste() {
    const Image& input = inPort.getData();
    if (input.colors() < 1 || input.rows() < 1 || input.cols() < 1) {
        throw ErrorValue("invalid input image %s", input.toString().c_str());
    }
    const int32_t rows = mOutputHeight >= 1 ? mOutputHeight : input.rows();
    const int32_t cols = mOutputWidth >= 1 ? mOutputWidth : input.cols();
    if (rows > kMaxPasteSide || cols > kMaxPasteSide) {
        throw ErrorValue("invalid output image size %dx%d (each side must be at most %d)", cols,
                         rows, kMaxPasteSide);
    }
    Image& output = produceImage(outPort, input.colors(), rows, cols);
    const PlacedAreas areas =
        placeImage(input.cols(), input.rows(), cols, rows, mXOffset, mYOffset);
    debug("process: newsize %dx%d dC %d  inAOI %s  outAOI %s", mOutputWidth, mOutputHeight,
          input.colors(), areas.in.toString().c_str(), areas.out.toString().c_str());
    const Brovik::AOI& in = areas.in;
    const Brovik::AOI& out = areas.out;
    // Row by row: the background only where the input does not land. Without
    // an overlap the output is all background.
    for (int32_t c = 0; c < output.colors(); ++c) {
        const unsigned short fill = backgroundSample(mBackground, c);
        Brovik::matrix<unsigned short>& plane = output.planes()[c];
        for (int32_t r = 0; r < rows; ++r) {
            unsigned short* row = plane.row(r);
            if (areas.empty() || r < out.y || r >= out.y + out.h) {
                std::fill(row, row + cols, fill);
                continue;
            }
            const unsigned short* from = input.planes()[c].row(in.y + r - out.y) + in.x;
            std::fill(row, row + out.x, fill);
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
    : NodeGpuProcMonadic(id, context, DataAccessRead, true),
      mOutputTexture(context),
      mBackground{{0, 0}, {1, 0}, {2, 0}} {}

PasteGpuNode::~PasteGpuNode() = default;

Node::MsgResult PasteGpuNode::receiveMsg(const NamedValue& message) {
    const MsgResult result = receivePasteMessage(*this, message, mOutputWidth, mOutputHeight,
                                                 mXOffset, mYOffset, mBackground);
    return result.returnType == UnknownMessage ? NodeGpuProcMonadic::receiveMsg(message) : result;
}

void PasteGpuNode::paste() {
    vandor::Texture& input = inPort.getData();
    const int32_t inWidth = input.getWidth();
    const int32_t inHeight = input.getHeight();
    if (mOutputWidth < 1) {
        mOutputWidth = inWidth;
    }
    if (mOutputHeight < 1) {
        mOutputHeight = inHeight;
    }
    if (mXOffset == 0 && mYOffset == 0 && mOutputWidth == inWidth && mOutputHeight == inHeight) {
        outPort.texture = input;
        outPort.dirty = false;
        // The metadata travels also when the texture is handed on.
        outPort.setMetaData(inPort.getMetaData());
        return;
    }
    if (mOutputWidth > kMaxPasteSide || mOutputHeight > kMaxPasteSide) {
        throw ErrorValue("invalid output image size %dx%d (each side must be at most %d)",
                         mOutputWidth, mOutputHeight, kMaxPasteSide);
    }
    if (!mOutputTexture.isValid() || mOutputTexture.getWidth() != mOutputWidth ||
        mOutputTexture.getHeight() != mOutputHeight) {
        vandor::Texture made(context);
        vandor::throwIfError(made.createLike(mOutputWidth, mOutputHeight, input));
        mOutputTexture = made;
    }
    {
        vandor::scoped_bind bound(mOutputTexture.getFrameBuffer());
        glClearColor(static_cast<float>(mBackground[0]) / 255.0f,
                     static_cast<float>(mBackground[1]) / 255.0f,
                     static_cast<float>(mBackground[2]) / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        // Under the frame buffer's projection the quad's row 0 lands at the
        // bottom of its extent: this puts the input's first row at the y offset.
        glTranslatef(static_cast<float>(mXOffset),
                     -static_cast<float>(static_cast<int64_t>(mYOffset) - mOutputHeight + inHeight),
                     0.0f);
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
