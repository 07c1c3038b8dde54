#pragma once

#include <cstdint>
#include <string>

#include "framework/GpuShader.h"
#include "framework/GpuTexture.h"
#include "framework/NodeGpuProcDyadic.h"
#include "framework/NodeImgProcDyadic.h"
#include "framework/NodeParameter.h"

// The three messages of both overlay nodes, declared in the node's list.
struct OverlaySettings {
    explicit OverlaySettings(ParameterList& list);

    double blendFactor() const { return blendPercent / 100.0; }

    // Reported with its unit, "50%"; the value is the number alone.
    NodeParameter<int> blendPercent;
    NodeParameter<int> xOffset;
    NodeParameter<int> yOffset;
};

// "Overlay": image 1 ("in1") with its top-left pixel at ("setXOffset",
// "setYOffset") of image 0 ("in0"), blended as (1 - b) x image 0 + b x image 1
// with b = "setBlendfactorAsPercent" / 100; outside image 1 the result is
// image 0. A single connected input is handed on.
class OverlayCpuNode : public NodeImgProcDyadic {
public:
    OverlayCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                   Oxel::Memory::MemAllocator* allocator);
    ~OverlayCpuNode() override;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    void overlay();
    void copyOnly(NodePortInImg& in, const char* which);

    OverlaySettings mSettings{parameters};
};

class OverlayGpuNode : public NodeGpuProcDyadic {
public:
    static const char* const kVertexShader;
    static const char* const kFragmentShader;

    OverlayGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    ~OverlayGpuNode() override;

    // Builds of the blend program tried so far.
    int programBuilds = 0;

    vandor::Texture mOutputTexture;
    vandor::Shader mBlendProgram;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;
    // The program's fragment text (a seam for the tests of a failing build).
    virtual std::string fragmentShaderSource() const { return kFragmentShader; }

private:
    // Builds the program when it is not built yet; a failure fails the frame
    // and the next frame tries again.
    void buildProgramIfNeeded();
    void overlay();

    bool mProgramBuilt = false;
    OverlaySettings mSettings{parameters};
};
