#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SarthIP/img.h"
#include "framework/NodeImgProcMonadic.h"
#include "framework/NodePluginInterface.h"
#include "framework/PlanesParallelProcessor.h"

// The plug-in of "resample" (output size in pixels) and "ResampleByScale"
// (output size as a fraction of the input).
class NodeImgProcResizePlugin : public NodePluginInterface {
public:
    static const char* const kSizeType;
    static const char* const kScaleType;

    int getFeatureLevel() const override { return 3; }
    std::vector<const char*> getNodeTypes() const override;
    Node* createGpuNode(const std::string& type, ElementIdHashedString id,
                        vandor::GpuContext* context) const override;
    Node* createCpuNode(const std::string& type, ElementIdHashedString id,
                        Brovik::ImgAlignment alignment,
                        Oxel::Memory::MemAllocator* allocator) const override;
    bool hasGpu(const std::string& type) const override;
    bool hasCpu(const std::string& type) const override;
    void getParameters(const std::string& type, MessageDeclarationMap& out) const override;
    const char* getParameterDescription(const std::string& type,
                                        const std::string& param) const override;
    const char* getParameterDefault(const std::string& type,
                                    const std::string& param) const override;
    void getPortNames(const std::string& type, std::vector<std::string>& inNames,
                      std::vector<std::string>& outNames) const override;
    void getVersion(const std::string& type, uint32_t& major, uint32_t& minor, uint32_t& patch,
                    uint32_t& build) const override;
    std::vector<std::string> getDescription(const std::string& type) const override;
    bool canBeDisabled(const std::string& type) const override;
};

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

    MsgResult receiveMsg(const NamedValue& message) override;
    // Hands the threading settings to the worker; the first failure is answered.
    ErrorValue configureWorker();

    int32_t outputWidth() const { return mOutputWidth; }
    int32_t outputHeight() const { return mOutputHeight; }

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    void resize();
    // The output size from the input's, stored back into the fields.
    void computeOutputSize(int32_t inWidth, int32_t inHeight);
    void markChanged(MsgResult& result);
    // Stores an int or bool field: while disabled silently, else marking a change.
    template <class T, class Field>
    MsgResult storeSizeValue(const NamedValue& message, Field& field);

    Brovik::AOI mInputAOI;
    bool mSizeMode;
    int32_t mOutputWidth = 1140;
    int32_t mOutputHeight = 798;
    int32_t mScaleNumerator = 0;
    int32_t mScaleDenominator = 1;
    bool mScaleAnamorph = false;
    bool mFor83DownSampling = false;
    int32_t mMethod = 0;
    bool mThreadingChanged = true;
    int32_t mNumCpuThreads = 0;
    std::string mThreadingModel = "default";
    std::string mThreadGroupId;
    ParallelProcessor mPlanesProcessor;
    // This frame's views of the input and output (see resize).
    Image mSourceView;
    Image mBorderView;
    Image mDestinationView;
};
