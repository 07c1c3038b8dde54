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
#include "framework/NodeParameter.h"
#include "framework/ThreadingParameters.h"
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
extern const char* const kThreadingStrategy;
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

    // Set by the declarations below, which start them at their defaults.
    int32_t mMethod;
    int32_t mSharpness;
    int32_t mSharpnessLimit;
    int32_t mFilterMaxIterations;
    int32_t mWorkflow;
    int32_t mAspect;
    int32_t mCropMode;
    int32_t mDownScaleIndex;
    int32_t mAnamorph;
    int32_t mDirection;
    int32_t mFilterSize;
    bool mDownScaleOff = false;
    // 0 "planes", 1 "stripes"
    int32_t mThreadingStrategy;

    // Every message of the node with the name, default and allowed values
    // its plug-in reports.
    ParameterList parameters;
    // Handed to the engines at every run. A new node has no threads: its
    // first run fails until "setNumCpuThreads". Any model text is stored (the
    // engine refuses it at the run) and a change dirties the outputs.
    ThreadingParameters mThreading;

private:
    // An int message stored as it comes, or a text message naming one of a
    // list of choices, stored as its position (or the value at that position).
    class Setting : public NodeParameterBase {
    public:
        Setting(DownScaleNodeBase& base, ParameterName name, ParameterDefault defaultText,
                int32_t& field);
        // A refused text answers "<refusal> '<text>'", or "<refusal> <text>" unquoted.
        Setting(DownScaleNodeBase& base, ParameterName name, ParameterDefault defaultText,
                std::vector<std::string> choices, int32_t& field, std::string refusal,
                bool quoted = true, std::vector<int32_t> values = {});

    protected:
        bool store(const NamedValue& message, Node::MsgResult& result) override;

    private:
        const DownScaleNodeBase& base_;
        int32_t& field_;
        std::string refusal_;
        bool quoted_ = true;
        std::vector<int32_t> values_;
    };
    // "off" selects index 0 and sets the flag; a ratio selects its index and clears it.
    bool storeDownScale(const NamedValue& message, Node::MsgResult& result);
    // The answer to a refused text: "cannot process message: <refusal> ...".
    void refuse(Node::MsgResult& result, const std::string& refusal, const std::string& text,
                bool quoted) const;

    Setting mMethodSetting;
    Setting mSharpnessSetting;
    Setting mSharpnessLimitSetting;
    Setting mFilterMaxIterationsSetting;
    Setting mWorkflowSetting;
    Setting mAspectSetting;
    Setting mCropModeSetting;
    Setting mAnamorphSetting;
    NodeCustomParameter mDownScaleSetting;
    Setting mDirectionSetting;
    Setting mFilterSizeSetting;
    Setting mThreadingStrategySetting;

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
