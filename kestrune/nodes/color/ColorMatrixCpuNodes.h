/*
 * Declares the CPU twins of the four colour-matrix node types. Each twin joins a threaded or plain
 * CPU colour node with the matching parameter base from ColorMatrixNodeBases. "ColorMatrix" and
 * "SaturationMatrix" share MatrixStripeWorker, whose public fields hold the images, the offset and
 * the matrix that a stripe reads. "ColorMatrixAdaptive" has its own striped processor, which also
 * carries the saturation thresholds and the negative-value gain. Each threaded node owns one
 * worker member, while the gain-and-offset node derives from ColorCpuNode, has no worker, and does
 * all its work in computeColors.
 */
#pragma once

#include <cstdint>

#include "framework/StripedParallelProcessor.h"
#include "nodes/color/ColorCpuNode.h"
#include "nodes/color/ColorMatrixNodeBases.h"

// Stripes of c = M·(x − o) + o on planes 0, 1, 2, for "ColorMatrix" and
// "SaturationMatrix".
class MatrixStripeWorker : public StripedParallelProcessor {
public:
    // The stripes per thread come from the same shared constant as the adaptive processor, so both
    // split rows the same way.
    MatrixStripeWorker() { setStripesPerThread(kBalancedStripesPerThread); }
    ErrorValue processStripe(int32_t firstRow, int32_t rows) override;

    const NodeImgProc::Image* input = nullptr;
    NodeImgProc::Image* output = nullptr;
    int32_t rowCount = 0;
    // The pivot o of the formula, kept as an integer like the base's imageDataOffset parameter.
    int32_t offset = 0;
    // Starts as the identity, so a worker whose matrix is never set writes c = I·(x − o) + o = x,
    // the input unchanged.
    ColorMatrix3 matrix = kIdentityMatrix;
};

// "ColorMatrix".
class ColorMatrixCpuNode : public ThreadedColorCpuNode, private ColorMatrixNodeBase {
public:
    static const char* const kType;
    using ParallelProcessor = MatrixStripeWorker;

    ColorMatrixCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                       Oxel::Memory::MemAllocator* allocator);
    using ThreadedColorCpuNode::receiveMsg;

protected:
    void computeColors() override;

private:
    // Each node owns its own worker, so the fields set for one node are not seen by another node's
    // stripes.
    ParallelProcessor worker_;
};

// "SaturationMatrix": as "ColorMatrix" with the base's saturation matrix D.
class SaturationColorMatrixCpuNode : public ThreadedColorCpuNode,
                                     private SaturationColorMatrixNodeBase {
public:
    static const char* const kType;
    using ParallelProcessor = MatrixStripeWorker;

    SaturationColorMatrixCpuNode(const ElementIdHashedString& id,
                                 const Brovik::ImgAlignment& alignment,
                                 Oxel::Memory::MemAllocator* allocator);
    using ThreadedColorCpuNode::receiveMsg;

protected:
    void computeColors() override;

private:
    ParallelProcessor worker_;
};

// "ColorMatrixAdaptive": the matrix result blended with the unchanged pixel by
// the pixel's saturation.
class AdaptiveColorMatrixCpuNode : public ThreadedColorCpuNode,
                                   private AdaptiveColorMatrixNodeBase {
public:
    static const char* const kType;

    class ParallelProcessor : public StripedParallelProcessor {
    public:
        ParallelProcessor() { setStripesPerThread(kBalancedStripesPerThread); }
        ErrorValue processStripe(int32_t firstRow, int32_t rows) override;

        const Image* input = nullptr;
        Image* output = nullptr;
        int32_t rowCount = 0;
        // These defaults equal the starting values that AdaptiveColorMatrixNodeBase gives to
        // setSaturationLowThreshold (0.5), setSaturationHighThreshold (0.75) and
        // setNegativeValueGain (1.0).
        double lowThreshold = 0.5;
        double highThreshold = 0.75;
        int32_t offset = 0;
        double negativeValueGain = 1.0;
        // Same identity default as MatrixStripeWorker, so with an unset matrix the matrix side of
        // the blend equals the input pixel.
        ColorMatrix3 matrix = kIdentityMatrix;
    };

    AdaptiveColorMatrixCpuNode(const ElementIdHashedString& id,
                               const Brovik::ImgAlignment& alignment,
                               Oxel::Memory::MemAllocator* allocator);
    using ThreadedColorCpuNode::receiveMsg;

protected:
    void computeColors() override;

private:
    ParallelProcessor worker_;
};

// "ColorMatrixAdaptiveGainOffs": in the calling thread; algorithm 0 weighs in
// integers, algorithm 1 as "ColorMatrixAdaptive" with derived thresholds.
class AdaptiveColorMatrixGainOffsCpuNode : public ColorCpuNode,
                                           private AdaptiveColorMatrixGainOffsNodeBase {
public:
    static const char* const kType;

    AdaptiveColorMatrixGainOffsCpuNode(const ElementIdHashedString& id,
                                       const Brovik::ImgAlignment& alignment,
                                       Oxel::Memory::MemAllocator* allocator);
    using ColorCpuNode::receiveMsg;

protected:
    void computeColors() override;
};

// Throws unless the image has at least three colours.
void requireThreeColors(const NodeImgProc::Image& image);
