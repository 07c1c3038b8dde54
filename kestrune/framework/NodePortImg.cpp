/*
 * Image ports carry an image of unsigned short samples. An out port either shares planes from
 * another image or allocates its own through produce. It records which planes it allocated, so a
 * later produce never writes into memory it only borrowed.
 */
#include "framework/NodePortImg.h"

NodePortOutImg::NodePortOutImg(Node* owner, const std::string& name)
    : NodePortOut(owner, name, DataType(DataType::Image, 0)) {}

bool NodePortOutImg::freeData() {
    image.clear(Brovik::ImgAlignment());
    ownPlanes_.clear();
    return true;
}

void NodePortOutImg::setImage(const Image& newImage) {
    // Mapping an image onto itself is skipped. The port is marked clean in both cases.
    if (&newImage != &image) {
        image.map(newImage);
    }
    dirty = false;
}

NodePortOutImg::Image& NodePortOutImg::produce(int32_t colors, int32_t rows, int32_t cols,
                                               const Brovik::ImgAlignment& alignment,
                                               const Oxel::Memory::MemAllocator& allocator) {
    // Shared planes are cleared first, so the resize below cannot write into memory that another
    // image still uses.
    if (!holdsOwnPlanes()) {
        image.clear();
    }
    ownPlanes_.clear();
    image.resize(colors, rows, cols, alignment, allocator);
    // The record is rebuilt after every resize, because the resize may have moved the planes.
    for (const Brovik::matrix<unsigned short>& plane : image.planes()) {
        ownPlanes_.emplace_back(plane.memory().get(), plane.data());
    }
    dirty = false;
    return image;
}

bool NodePortOutImg::holdsOwnPlanes() const {
    const std::vector<Brovik::matrix<unsigned short>>& planes = image.planes();
    // A differing count, for example 3 planes against 1 record, means the planes came from
    // somewhere else.
    if (planes.size() != ownPlanes_.size()) {
        return false;
    }
    for (size_t c = 0; c < planes.size(); ++c) {
        if (planes[c].memory().get() != ownPlanes_[c].first ||
            planes[c].data() != ownPlanes_[c].second) {
            return false;
        }
    }
    return true;
}

NodePortInImg::NodePortInImg(Node* owner, const std::string& name)
    : NodePortIn(owner, name, DataType(DataType::Image, 0)) {}

NodePortOutImg::Image& NodePortInImg::getData() {
    NodePortOutImg::Image& image = connectedAs<NodePortOutImg>().image;
    newData = false;
    return image;
}
