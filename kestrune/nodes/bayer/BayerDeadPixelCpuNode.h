#pragma once

#include <cstdint>
#include <string>

#include "framework/NodeImgProcMonadic.h"
#include "nodes/bayer/BayerDeadPixelNodeBase.h"

// The median of up to nine values by fixed compare-exchange networks: of the
// first n values when n is odd, of the first n - 1 when it is even; 0 for
// none. The values are partly reordered.
class PixelMedian {
public:
    static int median(int32_t* values, int n);
};

// Repairs marked sites (samples of 65535) of a mosaic from same-colour
// neighbours. Ports "in" (the mosaic) and "mask" (not read); the five
// outermost rows and columns are never changed.
class BayerDeadPixelCpuNode : public NodeImgProcMonadic, public BayerDeadPixelNodeBase {
public:
    static const char* const kType;

    BayerDeadPixelCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                          Oxel::Memory::MemAllocator* allocator);

    NodePortInImg maskPort;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;
};

// The "Q51Static" kernel: greens from their diagonal means first, then red
// and blue by the median colour difference.
class BayerDeadPixelQ51Cpu : private PixelMedian {
public:
    void run(Brovik::matrix<unsigned short>& plane, const std::string& pattern);
};

// Runs kernel `method` in place on the plane (already a copy of the input).
void correctDeadPixels(int32_t method, Brovik::matrix<unsigned short>& plane,
                       const std::string& pattern);
