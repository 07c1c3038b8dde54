#pragma once

#include <cstdint>
#include <string>

#include "framework/GpuShader.h"
#include "framework/GpuTexture.h"
#include "framework/NodeGpuProcDyadic.h"
#include "framework/NodeImgProcDyadic.h"

// "Overlay": image 1 ("in1") with its top-left pixel at ("setXOffset",
// "setYOffset") of image 0 ("in0"), blended as (1 - b) x image 0 + b x image 1
// with b = "setBlendfactorAsPercent" / 100; outside image 1 the result is
// image 0. A single connected input is handed on.
class OverlayCpuNode : public NodeImgProcDyadic {
public:
    OverlayCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                   Oxel::Memory::MemAllocator* allocator);
    ~OverlayCpuNode() override;

    MsgResult receiveMsg(const NamedValue& message) override;

protected:
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) override;

private:
    void overlay();
    void copyOnly(NodePortInImg& in, const char* which);

    double mBlendFactor = 0.5;
    int32_t mYOffset = 0;
    int32_t mXOffset = 0;
};

class OverlayGpuNode : public NodeGpuProcDyadic {
public:
    static const char* const kVertexShader;
    static const char* const kFragmentShader;

    OverlayGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    ~OverlayGpuNode() override;

    MsgResult receiveMsg(const NamedValue& message) override;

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
    int32_t mXOffset = 0;
    int32_t mYOffset = 0;
    double mBlendFactor = 0.5;
};
