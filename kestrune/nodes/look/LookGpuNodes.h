#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "framework/GpuLut1D.h"
#include "nodes/color/ColorGpuNode.h"
#include "nodes/look/ColorDecisionListNodeBase.h"
#include "nodes/look/ColorDecisionListNodeBaseVyd.h"
#include "nodes/look/PrinterLightsNodeBase.h"
#include "nodes/look/TorvaLookToneMapLutNodeBase.h"

class MetaDatum;

// The GPU frame of both colour decision list types: the three tables in three
// table textures on units 1-3, looked up per component in one pass. Table
// textures and program are made anew whenever the tables are: the program
// names the textures' samplers. Neither the global offset nor the saturation
// step is applied, and the CDL-file request is not looked at. The source mode
// switch is carried out at the next frame, as on the CPU.
class ColorDecisionListGpuFrame : public ColorGpuNode {
public:
    std::string getFragmentShaderSource() const override;

    // Takes the grade of a header datum, keeping the node's own; throws ErrorValue.
    void setHeaderValues(const MetaDatum& datum);
    // Announces the grade as saved messages; throws ErrorValue.
    void sendSettings();

    const ColorDecisionListGrade& grade() const { return *grade_; }
    const vandor1DLUT* table(size_t c) const { return tables_[c].get(); }
    int tableBuilds = 0;

protected:
    ColorDecisionListGpuFrame(const ElementIdHashedString& id, vandor::GpuContext* context,
                              bool announcesAtInit)
        : ColorGpuNode(id, context), announcesAtInit_(announcesAtInit) {}
    // The derived node hands over its base once that is built.
    void attachGrade(ColorDecisionListGrade& grade) { grade_ = &grade; }

    // No program yet: the first frame builds it with the tables.
    ErrorValue initShader() override;
    void prepare(const vandor::Texture& in) override;
    std::vector<vandor::Texture*> unitTextures() override;
    void setUniforms() override {}

private:
    ColorDecisionListGrade* grade_ = nullptr;
    bool announcesAtInit_;
    std::array<std::unique_ptr<vandor1DLUT>, 3> tables_;
};

// "ColorDecisionList".
class ColorDecisionListGpuNode : public ColorDecisionListGpuFrame,
                                 private ColorDecisionListNodeBase {
public:
    ColorDecisionListGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    using ColorGpuNode::executeAction;
    using ColorGpuNode::receiveMsg;
};

// "ColorDecisionListVyd"; announces its grade at its first frame.
class ColorDecisionListGpuNodeVyd : public ColorDecisionListGpuFrame,
                                    private ColorDecisionListNodeBaseVyd {
public:
    ColorDecisionListGpuNodeVyd(const ElementIdHashedString& id, vandor::GpuContext* context);
    using ColorGpuNode::executeAction;
    using ColorGpuNode::receiveMsg;
};

// "PrinterLights": the offsets of the points added per channel, clamped;
// publishes its points at its first frame.
class PrinterLightsGpuNode : public ColorGpuNode, private PrinterLightsNodeBase {
public:
    PrinterLightsGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    std::string getFragmentShaderSource() const override;
    using ColorGpuNode::receiveMsg;
    using PrinterLightsNodeBase::offsets;

protected:
    ErrorValue initShader() override;
    void prepare(const vandor::Texture& in) override;
    void setUniforms() override;
};

// "TorvaLookToneMapLut": every component through channel 0 of the table, in
// a table texture on unit 1; a new table is published as "lutForDisplay".
class TorvaLookToneMapLutGpuNode : public ColorGpuNode, private TorvaLookToneMapLutNodeBase {
public:
    TorvaLookToneMapLutGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    std::string getFragmentShaderSource() const override;
    using ColorGpuNode::receiveMsg;
    using TorvaLookToneMapLutNodeBase::getLut;

    int tableUploads = 0;
    vandor1DLUT lutTexture;

protected:
    // The program, then the table texture.
    ErrorValue initShader() override;
    void prepare(const vandor::Texture& in) override;
    std::vector<vandor::Texture*> unitTextures() override { return {&lutTexture}; }
    void setUniforms() override {}

private:
    std::string tableSamplerName_;
};
