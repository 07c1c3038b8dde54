#include "framework/NodePortImg.h"

NodePortOutImg::NodePortOutImg(Node* owner, const std::string& name)
    : NodePortOut(owner, name, DataType(DataType::Image, 0)) {}

bool NodePortOutImg::freeData() {
    image.clear();
    return true;
}

void NodePortOutImg::setImage(const Image& newImage) {
    if (&newImage != &image) {
        image.map(newImage);
    }
    dirty = false;
}

NodePortInImg::NodePortInImg(Node* owner, const std::string& name)
    : NodePortIn(owner, name, DataType(DataType::Image, 0)) {}

NodePortOutImg::Image& NodePortInImg::getData() {
    NodePortOutImg::Image& image = connectedAs<NodePortOutImg>().image;
    newData = false;
    return image;
}
