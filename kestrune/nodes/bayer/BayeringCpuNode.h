#pragma once

#include <string>

#include "core/ErrorValue.h"
#include "framework/NodeImgProcMonadic.h"
#include "nodes/bayer/BayeringNodeBase.h"

// Keeps at every pixel the sample of its filter colour: a three-plane image
// becomes a mosaic. Green samples get their row's gain and offset, as the GPU
// twin applies them. A frame fails while the pattern is invalid.
class BayeringCpuNode : public NodeImgProcMonadic, public BayeringNodeBase {
public:
    static const char* const kType;

    BayeringCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                    Oxel::Memory::MemAllocator* allocator);

    // Per position 2 * (y % 2) + (x % 2): source plane, gain and offset.
    struct Site {
        int plane = 0;
        double gain = 1.0;
        double offset = 0.0;
    };
    const Site* sites() const { return sites_; }
    const std::string& normalisedPattern() const { return normalised_; }

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    void updateSites();

    std::string normalised_;
    Site sites_[4];
    ErrorValue patternFailure_;
};
