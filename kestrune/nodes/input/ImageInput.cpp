#include "nodes/input/ImageInput.h"

#include <cstddef>
#include <cstdint>

const char* const ImageInputPlugin::kType = "ImageInput";

namespace {

struct ImageInputParameter {
    const char* name;
    const char* message;
    uint32_t type;
};

const ImageInputParameter kParameters[] = {
    {"InputImage", "setInputImage", MessageTypeCustom},
    {"Width", "setWidth", MessageTypeInt},
    {"Height", "setHeight", MessageTypeInt},
    {"ColorPlanes", "setColorPlanes", MessageTypeInt},
};

}  // namespace

std::vector<const char*> ImageInputPlugin::getNodeTypes() const {
    return {kType};
}

Node* ImageInputPlugin::createGpuNode(const std::string&, ElementIdHashedString,
                                      vandor::GpuContext*) const {
    return nullptr;
}

Node* ImageInputPlugin::createCpuNode(const std::string& type, ElementIdHashedString id,
                                      Brovik::ImgAlignment alignment,
                                      Oxel::Memory::MemAllocator* allocator) const {
    return type == kType ? new ImageInputCpuNode(id, alignment, allocator) : nullptr;
}

bool ImageInputPlugin::hasGpu(const std::string&) const {
    return false;
}

bool ImageInputPlugin::hasCpu(const std::string&) const {
    return true;
}

void ImageInputPlugin::getParameters(const std::string& type, MessageDeclarationMap& out) const {
    if (type != kType) {
        return;
    }
    for (const ImageInputParameter& parameter : kParameters) {
        out[parameter.name] = MessageDeclaration(parameter.message, parameter.type);
    }
}

const char* ImageInputPlugin::getParameterDescription(const std::string&,
                                                      const std::string&) const {
    return nullptr;
}

const char* ImageInputPlugin::getParameterDefault(const std::string&, const std::string&) const {
    return nullptr;
}

void ImageInputPlugin::getPortNames(const std::string&, std::vector<std::string>&,
                                    std::vector<std::string>& outNames) const {
    outNames.push_back("out");
}

void ImageInputPlugin::getVersion(const std::string& type, uint32_t& major, uint32_t& minor,
                                  uint32_t& patch, uint32_t& build) const {
    const bool known = type == kType;
    major = known ? 1 : 0;
    minor = 0;
    patch = 0;
    build = known ? 1 : 0;
}

boost::any ImageInputPlugin::getPluginParameter(const std::string& param) const {
    return param == "sampleFlag" ? boost::any(sampleFlag) : boost::any();
}

ErrorValue ImageInputPlugin::setPluginParameter(const std::string& param, boost::any value) {
    if (param == "sampleFlag" && value.type() == typeid(bool)) {
        sampleFlag = boost::any_cast<bool>(value);
    }
    return ErrorValue();
}

std::vector<std::string> ImageInputPlugin::getDescription(const std::string&) const {
    return {"Image file data"};
}

bool ImageInputPlugin::canBeDisabled(const std::string&) const {
    return false;
}

ImageInputNodeBase::~ImageInputNodeBase() = default;

Node::MsgResult ImageInputNodeBase::receiveMsg(const NamedValue& message) {
    if (message.name == "setInputImage") {
        return applyMessageValue<unsigned short*>(
            nodeId, message, [this](unsigned short* pointer, Node::MsgResult& result) {
                if (pointer != nullptr) {
                    inputImage = pointer;
                    result.outputsDirty = true;
                }
            });
    }
    int32_t* field = message.name == "setWidth"         ? &width
                     : message.name == "setHeight"      ? &height
                     : message.name == "setColorPlanes" ? &colorPlanes
                                                        : nullptr;
    if (field == nullptr) {
        Node::MsgResult unknown;
        unknown.returnType = Node::UnknownMessage;
        return unknown;
    }
    return applyMessageValue<int>(nodeId, message, [field](int value, Node::MsgResult& result) {
        *field = value;
        result.outputsDirty = true;
    });
}

ImageInputCpuNode::ImageInputCpuNode(const ElementIdHashedString& id,
                                     const Brovik::ImgAlignment& alignment,
                                     Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcRootMonadic(id, alignment, allocator), ImageInputNodeBase(id) {}

Node::MsgResult ImageInputCpuNode::receiveMsg(const NamedValue& message) {
    MsgResult result = ImageInputNodeBase::receiveMsg(message);
    if (result.returnType == UnknownMessage) {
        result = NodeImgProcRootMonadic::receiveMsg(message);
    }
    if (result.outputsDirty) {
        outPort.dirty = true;
    }
    return result;
}

void ImageInputCpuNode::mapBuffer() {
    if (inputImage == mappedImage_ && width == mappedWidth_ && height == mappedHeight_ &&
        colorPlanes == mappedPlanes_) {
        return;
    }
    mappedImage_ = nullptr;
    const size_t planeSamples = static_cast<size_t>(width) * static_cast<size_t>(height);
    const Brovik::matrix<unsigned short>* views[3] = {&planes_[0], &planes_[1], &planes_[2]};
    for (int32_t k = 0; k < colorPlanes; ++k) {
        Brovik::ForeignBuffer block;
        block.data = inputImage + static_cast<size_t>(k) * planeSamples;
        block.size = planeSamples * sizeof(unsigned short);
        planes_[k].map(height, width, block);
    }
    frame_.map(views, colorPlanes);
    mappedImage_ = inputImage;
    mappedWidth_ = width;
    mappedHeight_ = height;
    mappedPlanes_ = colorPlanes;
}

void ImageInputCpuNode::releaseInput() {
    inputImage = nullptr;
    outPort.freeData();
    outPort.dirty = true;
    frame_.clear();
    for (Brovik::matrix<unsigned short>& plane : planes_) {
        plane.release();
    }
    mappedImage_ = nullptr;
    mappedWidth_ = 0;
    mappedHeight_ = 0;
    mappedPlanes_ = 0;
}

void ImageInputCpuNode::compute(NodePortOut*, const NodeProcessInfo*) {
    try {
        // Below 1 is as unusable as 0; the block sizes are taken in size_t.
        if (inputImage == nullptr || width < 1 || height < 1) {
            throw ErrorValue(
                "ImageInputCpuNode not parameterised correctly! At least one parameter is zero.");
        }
        if (colorPlanes != 1 && colorPlanes != 3) {
            throw ErrorValue(
                "ImageInputCpuNode not parameterised correctly! Incorrect Number of color planes.");
        }
        mapBuffer();
        outPort.setImage(frame_);
        outPort.dirty = false;
    } catch (const ErrorValue& failure) {
        ErrorValue wrapped = failure;
        throw wrapped.addMessage("Processing failed in node %s: %s", getId().toString().c_str(),
                                 failure.getMsg().c_str());
    }
}
