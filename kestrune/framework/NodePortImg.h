#pragma once

#include <string>

#include "SarthIP/img.h"
#include "framework/NodePort.h"

class NodePortOutImg : public NodePortOut {
public:
    using Image = Brovik::img<unsigned short>;

    NodePortOutImg(Node* owner, const std::string& name);

    // Drops the image; it must be produced again.
    bool freeData() override;
    // Shares the planes of the given image, no samples are copied.
    void setImage(const Image& newImage);

    Image image;
};

class NodePortInImg : public NodePortIn {
public:
    NodePortInImg(Node* owner, const std::string& name);

    // The connected image; clears newData.
    NodePortOutImg::Image& getData();
};
