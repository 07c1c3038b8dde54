#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "SarthIP/img.h"
#include "core/ElementId.h"
#include "core/ErrorValue.h"
#include "core/MemAllocator.h"
#include "framework/NamedValue.h"
#include "framework/Node.h"
#include "nodes/scale/MultiphaseFilterSet.h"
#include "nodes/scale/engines/DownSampleXtoY.h"
#include "nodes/scale/engines/DownScale3to2.h"

// The message names of "DownScale", shared by its node interface and its
// node base.
namespace DownScaleMessages {
extern const char* const kMethod;
extern const char* const kSharpness;
extern const char* const kSharpnessLimit;
extern const char* const kFilterMaxIterations;
extern const char* const kWorkflow;
extern const char* const kAspect;
extern const char* const kCropmode;
extern const char* const kAnamorph;
extern const char* const kDownScale;
extern const char* const kDirection;
extern const char* const kFilterSize;
extern const char* const kNumCpuThreads;
extern const char* const kThreadingModel;
extern const char* const kThreadingStrategy;
extern const char* const kThreadingGroupId;
}  // namespace DownScaleMessages

// The settings of "DownScale" and the CPU work they select: one engine a
// ratio, the 3:2 integer engine, the anamorphic squeeze and the workflow and
// aspect windows. Free of ports; the node hands its messages and images here.
class DownScaleNodeBase {
public:
    using Image = Brovik::img<unsigned short>;
    using Engine = DownSampleXtoYBase<unsigned short>;

    enum Workflow : int32_t { WorkflowFull = 0, Workflow2K = 1, WorkflowHD = 2 };
    enum Aspect : int32_t {
        Aspect131 = 0,
        Aspect133 = 1,
        Aspect178 = 2,
        Aspect185 = 3,
        Aspect239 = 4
    };
    enum CropMode : int32_t { CropNone = 0, CropCrop = 1, CropBox = 2 };
    static constexpr int32_t kEngineCount = 13;
    // The downscale index of the 3:2 ratio, where method 1 picks the integer engine.
    static constexpr int32_t kIndex3to2 = 4;
    static constexpr int32_t kMultiphaseMethod = 10;

    DownScaleNodeBase(const ElementIdHashedString& id, const Oxel::Memory::MemAllocator& allocator);
    virtual ~DownScaleNodeBase();
    DownScaleNodeBase(const DownScaleNodeBase&) = delete;
    DownScaleNodeBase& operator=(const DownScaleNodeBase&) = delete;

    // Return type 1 for a name the base does not know; a changed setting sets
    // outputsDirty. Never throws.
    Node::MsgResult parseMessage(const NamedValue& message);
    // The engine of the downscale index, or null with "unknown downscaler selected".
    Engine* selectDownscaler(ErrorValue& result, int32_t index);
    // Downscales source into destination with the current settings.
    ErrorValue runDownscale(Image& destination, const Image& source);
    // The kernel of the current settings, for the multiphase paths.
    ErrorValue fillFilterSet(MultiphaseFilterSet* filterSet);

    // The downscale index after the workflow's choice.
    int32_t effectiveIndex() const;

    int32_t mMethod = 0;
    int32_t mSharpness = 100;
    int32_t mSharpnessLimit = 200;
    int32_t mFilterMaxIterations = 100;
    int32_t mWorkflow = WorkflowFull;
    int32_t mAspect = Aspect133;
    int32_t mCropMode = CropNone;
    int32_t mDownScaleIndex = kIndex3to2;
    int32_t mAnamorph = 0;
    int32_t mDirection = DOWNSAMPLE_BOTH;
    int32_t mFilterSize = 7;
    bool mDownScaleOff = false;
    // A new node has no threads: its first run fails until "setNumCpuThreads".
    int32_t mNumThreads = 0;
    std::string mThreadingModel = "default";
    std::string mThreadGroupId = "default";
    // false "planes", true "stripes"
    bool mThreadingStrategy = false;

private:
    template <class T, class Apply>
    Node::MsgResult answer(const NamedValue& message, Apply apply) const;
    Node::MsgResult storeInt(const NamedValue& message, int32_t& field) const;
    Node::MsgResult storeText(const NamedValue& message, std::string& field) const;
    // The position of the text in the list; otherwise throws "<refusal> '<text>'".
    Node::MsgResult storeChoice(const NamedValue& message, const char* const* names, int32_t count,
                                int32_t& field, const char* refusal) const;
    // Raises what fails.
    void squeeze(Image& destination);
    void applyWindow(Image& destination, int32_t crop);

    DownScale3to2<unsigned short> mEngine3to2;
    DownSample1to1 mEngine1to1;
    DownSample3to2 mEngine3to2Fixed;
    DownSample7to5 mEngine7to5;
    DownSample45to32 mEngine45to32;
    DownSample5to4 mEngine5to4;
    DownSample2to1 mEngine2to1;
    DownSample3to1 mEngine3to1;
    DownSample15to4 mEngine15to4;
    DownSample8to5 mEngine8to5;
    DownSample5to3 mEngine5to3;
    DownSample7to4 mEngine7to4;
    DownSample16to9 mEngine16to9;
    DownSample9to5 mEngine9to5;
    ElementIdHashedString mId;
    std::unique_ptr<Oxel::Memory::MemAllocator> mAllocator;
};
