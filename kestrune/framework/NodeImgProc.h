#pragma once

#include <memory>

#include "SarthIP/img.h"
#include "core/MemAllocator.h"
#include "framework/Node.h"

// Base of the CPU image nodes: the layout and the allocator for the images
// the node makes.
class NodeImgProc : public Node {
public:
    // Validates the alignment (throws ErrorValue) and keeps a clone of the
    // allocator; without one the node allocates from the heap.
    NodeImgProc(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                Oxel::Memory::MemAllocator* allocator);
    ~NodeImgProc() override;

    Brovik::ImgAlignment alignment;
    std::unique_ptr<Oxel::Memory::MemAllocator> allocator;
};
