#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "framework/StripedParallelProcessor.h"
#include "nodes/color/ColorCpuNode.h"
#include "nodes/color/ColorNodeBases.h"

// "ColorBalance": planes 0..2 times the red, green and blue gains around the offset.
class ColorBalanceCpuNode : public ThreadedColorCpuNode, private ColorBalanceNodeBase {
public:
    static const char* const kType;

    class ParallelProcessor : public StripedParallelProcessor {
    public:
        ParallelProcessor() { setStripesPerThread(kBalancedStripesPerThread); }
        ErrorValue processStripe(int32_t firstRow, int32_t rows) override;

        const Image* input = nullptr;
        Image* output = nullptr;
        int32_t rowCount = 0;
        std::array<double, 3> gains{{1.0, 1.0, 1.0}};
        int32_t offset = 0;
    };

    ColorBalanceCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                        Oxel::Memory::MemAllocator* allocator);
    using ThreadedColorCpuNode::receiveMsg;

protected:
    void computeColors() override;

private:
    ParallelProcessor worker_;
};

// "BayerColorBalance": the gains on the single plane of a Bayer mosaic, each
// sample's gain chosen by its row and column parity through the pattern; 13-bit
// fixed point, results limited to the bit depth.
class BayerColorBalanceCpuNode : public ThreadedColorCpuNode, private BayerColorBalanceNodeBase {
public:
    static const char* const kType;
    // Row parity, then column parity.
    using GainTable = std::array<std::array<double, 2>, 2>;

    class ParallelProcessor : public StripedParallelProcessor {
    public:
        // Stripes start on even rows, so each row's gains follow from its own parity.
        ParallelProcessor() {
            requestedAlignment_ = 2;
            setStripesPerThread(kBalancedStripesPerThread);
        }
        ErrorValue processStripe(int32_t firstRow, int32_t rows) override;

        const Image* input = nullptr;
        Image* output = nullptr;
        int32_t rowCount = 0;
        int32_t bitDepth = 16;
        int32_t offset = 0;
        GainTable gains{{{1.0, 1.0}, {1.0, 1.0}}};
    };

    BayerColorBalanceCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                             Oxel::Memory::MemAllocator* allocator);
    MsgResult receiveMsg(const NamedValue& message) override;

    using BayerColorBalanceNodeBase::pattern;
    const GainTable& gainTable() const { return gains_; }

protected:
    void computeColors() override;

private:
    // Throws for a pattern that is not four of R, G, B with one R, two G, one B.
    void rebuildGainTable();

    bool patternChanged_ = true;
    NodeParameter<int> bitDepth_;
    // The model before a threading-model message, for its debug line.
    std::string modelBefore_;
    ParallelProcessor worker_;
    GainTable gains_{{{1.0, 1.0}, {1.0, 1.0}}};
};
