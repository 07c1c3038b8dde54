/*
 * Turns one out port of a node into a RenderOutput that records what the port held after a frame.
 * The port's data type picks the port subclass that must hold the payload, which is then reached
 * by dynamic_cast. The payload goes into a PayloadRenderOutput together with the owner's id, the
 * port's instance name and a pointer to the port's own metadata. Any mismatch between the declared
 * category and the real port class gives null, not an error, and so does a kind without a case.
 * Callers must therefore expect null entries.
 */
#include "graph/RenderOutput.h"

#include "framework/Node.h"
#include "framework/NodePortImg.h"
#include "framework/NodePortTexture.h"
#include "framework/NodePortValue.h"

namespace {

// Shared path for every value kind. T must be exactly the type the port was made with: for any
// other T the dynamic_cast fails and the answer is null. The value is copied into the payload.
template <class T>
std::unique_ptr<RenderOutput> valueOutput(NodePortOut& port, ElementIdHashedString nodeId,
                                          const std::string& portName) {
    auto* typed = dynamic_cast<NodePortOutValue<T>*>(&port);
    if (typed == nullptr) {
        return nullptr;
    }
    return std::make_unique<PayloadRenderOutput<T>>(std::move(nodeId), portName, port.dataType,
                                                    &port.metaData, typed->value);
}

}  // namespace

std::unique_ptr<RenderOutput> createRenderOutput(NodePortOut& port) {
    const DataType type = port.getDataType();
    // A port without an owner still gets an output, carrying a default-constructed node id.
    ElementIdHashedString nodeId =
        port.owner != nullptr ? port.owner->getId() : ElementIdHashedString();
    const std::string portName = port.getId().getInstanceName();
    if (type.category == DataType::Image) {
        auto* image = dynamic_cast<NodePortOutImg*>(&port);
        if (image == nullptr) {
            return nullptr;
        }
        return std::make_unique<ImageRenderOutput>(std::move(nodeId), portName, type,
                                                   &port.metaData, image->image);
    }
    if (type.category == DataType::Texture) {
        auto* texture = dynamic_cast<NodePortOutTexture*>(&port);
        if (texture == nullptr) {
            return nullptr;
        }
        return std::make_unique<TextureRenderOutput>(std::move(nodeId), portName, type,
                                                     &port.metaData, texture->texture);
    }
    // Categories other than image, texture and value stop here with null.
    if (type.category != DataType::Value) {
        return nullptr;
    }
    switch (type.valueKind) {
        case DataType::Boolean:
            return valueOutput<bool>(port, std::move(nodeId), portName);
        case DataType::Double:
            return valueOutput<double>(port, std::move(nodeId), portName);
        case DataType::DoubleVector:
            return valueOutput<std::vector<double>>(port, std::move(nodeId), portName);
        case DataType::DoublePairVector:
            return valueOutput<std::vector<std::pair<double, double>>>(port, std::move(nodeId),
                                                                       portName);
        case DataType::DataTable:
            return valueOutput<VariantValueTableData>(port, std::move(nodeId), portName);
        // Any value kind not listed above has no render output.
        default:
            return nullptr;
    }
}
