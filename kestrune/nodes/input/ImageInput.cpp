/*
 * Publishes a caller-owned 16-bit frame buffer as the node's output image without copying it. The
 * buffer pointer, width, height and plane count arrive as messages, and receiveMsg marks the out
 * port dirty whenever the base reports a change. compute checks these values, and mapBuffer then
 * lays one matrix view over each plane of the buffer and joins the views into frame_, which is set
 * on the port. The views are kept until the pointer or layout changes. releaseInput drops them and
 * the pointer, so nothing refers to a buffer the caller is about to free.
 */
#include "nodes/input/ImageInput.h"

#include <cstddef>
#include <cstdint>

#include <boost/any.hpp>

ImageInputNodeBase::ImageInputNodeBase(ParameterList& list)
    : inputImageSetting(
          list, {"setInputImage", "InputImage"}, MessageTypeCustom, {"", std::nullopt},
          [this](const NamedValue& message, Node::MsgResult&) {
              // The value must hold exactly an unsigned short*; boost::any_cast throws
              // bad_any_cast for any other type.
              unsigned short* pointer = boost::any_cast<unsigned short* const&>(message.value);
              // A null pointer is refused and the stored buffer stays; releaseInput is the only
              // way shown to forget it.
              if (pointer == nullptr) {
                  return false;
              }
              inputImage = pointer;
              return true;
          }),
      width(list, {"setWidth", "Width"}, {"0", std::nullopt}),
      height(list, {"setHeight", "Height"}, {"0", std::nullopt}),
      colorPlanes(list, {"setColorPlanes", "ColorPlanes"}, {"1", std::nullopt}) {}

ImageInputNodeBase::~ImageInputNodeBase() = default;

ImageInputCpuNode::ImageInputCpuNode(const ElementIdHashedString& id,
                                     const Brovik::ImgAlignment& alignment,
                                     Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcRootMonadic(id, alignment, allocator), ImageInputNodeBase(parameters) {}

Node::MsgResult ImageInputCpuNode::receiveMsg(const NamedValue& message) {
    const MsgResult result = NodeImgProcRootMonadic::receiveMsg(message);
    // Marking the port dirty here makes the next request recompute even when the port already
    // holds an image.
    if (result.outputsDirty) {
        outPort.dirty = true;
    }
    return result;
}

void ImageInputCpuNode::mapBuffer() {
    // With the same pointer and layout as the last mapping the views still describe the buffer, so
    // nothing is remapped or allocated.
    if (inputImage == mappedImage_ && width == mappedWidth_ && height == mappedHeight_ &&
        colorPlanes == mappedPlanes_) {
        return;
    }
    // Cleared first, so if a map call throws, the next call remaps instead of trusting half-built
    // views.
    mappedImage_ = nullptr;
    // Planes are packed without padding, so plane k starts k × width × height samples in; for
    // example, with 4 × 3 pixels and 3 planes, plane 2 starts at sample 24.
    const size_t planeSamples = static_cast<size_t>(width) * static_cast<size_t>(height);
    const Brovik::matrix<unsigned short>* views[3] = {&planes_[0], &planes_[1], &planes_[2]};
    for (int32_t k = 0; k < colorPlanes; ++k) {
        Brovik::ForeignBuffer block;
        block.data = inputImage + static_cast<size_t>(k) * planeSamples;
        block.size = planeSamples * sizeof(unsigned short);
        planes_[k].map(height, width, block);
    }
    // views always lists three matrices; colorPlanes is passed as the count of those to join.
    frame_.map(views, colorPlanes);
    mappedImage_ = inputImage;
    mappedWidth_ = width;
    mappedHeight_ = height;
    mappedPlanes_ = colorPlanes;
}

// With the pointer null, the next compute throws until a new buffer arrives. With the mapped
// values zeroed, that new buffer is always remapped, even at the same address.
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
        // Only one or three planes fit planes_, which has room for three.
        if (colorPlanes != 1 && colorPlanes != 3) {
            throw ErrorValue(
                "ImageInputCpuNode not parameterised correctly! Incorrect Number of color planes.");
        }
        mapBuffer();
        outPort.setImage(frame_);
        outPort.dirty = false;
    } catch (const ErrorValue& failure) {
        // The caught error is copied and extended with the node id and its own message, so the
        // rethrown error names the node as well as the cause.
        ErrorValue wrapped = failure;
        throw wrapped.addMessage("Processing failed in node %s: %s", getId().toString().c_str(),
                                 failure.getMsg().c_str());
    }
}
