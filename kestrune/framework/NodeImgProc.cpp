#include "framework/NodeImgProc.h"

NodeImgProc::NodeImgProc(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                         Oxel::Memory::MemAllocator* allocator)
    : Node(id),
      alignment(alignment),
      allocator(allocator != nullptr ? allocator->clone()
                                     : new Oxel::Memory::StandardMemAllocator()) {}

NodeImgProc::~NodeImgProc() = default;
