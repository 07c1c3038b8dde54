#pragma once

#include <string>
#include <utility>
#include <vector>

#include "SarthIP/img.h"
#include "core/MemAllocator.h"
#include "framework/NodePort.h"

class NodePortOutImg : public NodePortOut {
public:
    using Image = Brovik::img<unsigned short>;

    NodePortOutImg(Node* owner, const std::string& name);

    // Drops the image, leaving an empty one with the default alignment record;
    // it must be produced again.
    bool freeData() override;
    // Shares the planes of the given image, no samples are copied.
    void setImage(const Image& newImage);
    // The image that the node fills now, with planes of the port's own in that
    // size: planes shared from another image (setImage, map) are replaced, never
    // written into. The port counts as produced (clean).
    Image& produce(int32_t colors, int32_t rows, int32_t cols,
                   const Brovik::ImgAlignment& alignment,
                   const Oxel::Memory::MemAllocator& allocator);

    Image image;

private:
    bool holdsOwnPlanes() const;

    // The memory and first sample of each plane that produce allocated.
    std::vector<std::pair<const void*, const unsigned short*>> ownPlanes_;
};

class NodePortInImg : public NodePortIn {
public:
    NodePortInImg(Node* owner, const std::string& name);

    // The connected image; clears newData.
    NodePortOutImg::Image& getData();
};
