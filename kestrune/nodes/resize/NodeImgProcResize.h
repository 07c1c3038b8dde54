#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SarthIP/img.h"
#include "framework/NodeImgProcMonadic.h"
#include "framework/PlanesParallelProcessor.h"
#include "framework/ThreadingParameters.h"

// Resamples the first plane of each colour with one of the fifteen methods of
// the image library, optionally into a bordered output for a later 8:3
// downsampling. The planes run in the calling thread, or the first three on
// three threads when more than one CPU thread is set.
class NodeImgProcResize : public NodeImgProcMonadic {
public:
    using Image = Brovik::img<unsigned short>;

    // Largest output side: the 32-bit size fields must also hold the side
    // raised to a multiple of 8 plus the 8:3 border (at most 31 more). The
    // bilinear method refuses rows longer than its own limit itself.
    static constexpr int32_t kMaxOutputSide = INT32_MAX - 31;

    class ParallelProcessor : public PlanesParallelProcessor {
    public:
        ErrorValue processPlane(int32_t plane) override;

        const Image* mSource = nullptr;
        Image* mDestination = nullptr;
        double mHorizontalFactor = 0.0;
        double mVerticalFactor = 0.0;
        int32_t mMethod = 0;
    };

    // sizeMode: "resample"; otherwise "ResampleByScale".
    NodeImgProcResize(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                      Oxel::Memory::MemAllocator* allocator, bool sizeMode);
    ~NodeImgProcResize() override;

    int32_t outputWidth() const { return mOutputWidth; }
    int32_t outputHeight() const { return mOutputHeight; }

    // Which of the two types lists a parameter of this node in its table.
    enum class ListedBy { Both, SizeType, ScaleType, Neither };
    ListedBy listedBy(const NodeParameterBase& parameter) const;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    // A size or method value: while the node is disabled it is stored without
    // counting as a change.
    template <class T>
    class Setting : public NodeParameter<T> {
    public:
        Setting(NodeImgProcResize& node, ParameterName name, ParameterDefault defaultText,
                typename NodeParameter<T>::Check check = {})
            : NodeParameter<T>(node.parameters, std::move(name), std::move(defaultText),
                               std::move(check)),
              node_(node) {}
        using NodeParameter<T>::operator=;

    protected:
        bool store(const NamedValue& message, Node::MsgResult& result) override {
            return NodeParameter<T>::store(message, result) && !node_.disabled;
        }

    private:
        const NodeImgProcResize& node_;
    };

    void resize();
    // The output size from the input's, stored back into the fields.
    void computeOutputSize(int32_t inWidth, int32_t inHeight);
    // "setMethodByName": the number of one of four names, handled as "setMethod".
    bool storeMethodByName(const NamedValue& message, MsgResult& result);

    Brovik::AOI mInputAOI;
    bool mSizeMode;
    Setting<int> mOutputWidth{*this, {"setOutputImgWidth", "width"}, {"1140", "0"}};
    Setting<int> mOutputHeight{*this, {"setOutputImgHeight", "height"}, {"798", "0"}};
    Setting<int> mScaleNumerator{
        *this, {"setScaleFractionNumerator", "scaleFractionNumerator"}, "0"};
    // A zero or negative denominator would divide by zero at the next frame.
    Setting<int> mScaleDenominator;
    Setting<bool> mScaleAnamorph{*this, {"setScaleAnamorph", "scaleAnamorph"}, "false"};
    Setting<int> mMethod{*this, {"setMethod", "method"}, {"0", std::nullopt}};
    NodeCustomParameter mMethodByName;
    // Always a change.
    NodeCustomParameter mInputAOISetting;
    bool mFor83DownSampling = false;
    NodeCustomParameter mFor83DownSamplingSetting;
    // Any change dirties the outputs; a model is checked by the worker at the next frame.
    ThreadingParameters mThreading;
    ParallelProcessor mPlanesProcessor;
    // This frame's views of the input and output (see resize).
    Image mSourceView;
    Image mBorderView;
    Image mDestinationView;
};
