#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/GpuLut1D.h"
#include "framework/GpuShader.h"
#include "framework/NodeGpuProcMonadic.h"
#include "nodes/curves/CurveNodeBases.h"
#include "nodes/curves/CurveNodeBasesV3.h"

// The frame of every GPU curve node: the 65536-entry table of its curve base
// in a 256 x 256 table texture on unit 1, looked up per colour component in
// one pass. The full 16-bit value always indexes the table. Failures are
// thrown as "Processing failed in node <id>." in front of the cause.
class CurveLutGpuNode : public NodeGpuProcMonadic {
public:
    virtual std::string getFragmentShaderSource() const;
    static std::string getVertexShaderSource() { return std::string(); }

    // Counters for the checks that unchanged frames rebuild nothing.
    int tableUploads = 0;
    int shaderBuilds = 0;
    const unsigned short* appliedTable() const { return table(); }

    vandor::Shader shader;
    vandor1DLUT lutTexture;

protected:
    CurveLutGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);

    // Builds the program, then the table texture. A failure is kept and
    // fails every later frame: init does not run again.
    void init() override;
    ErrorValue initShader();
    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) final;

    // Brings the table texture up to date; throws ErrorValue.
    virtual void updateTable() = 0;
    virtual const unsigned short* table() const = 0;
    // Entries of the table; a shorter one is indexed by the top bits of the
    // code, as on the CPU.
    virtual uint32_t tableDepth() const { return vandor1DLUT::kEntries; }
    // Quantisation clamps the lookup coordinate to the table.
    virtual bool clampsLookup() const { return false; }

    void uploadTable();
    template <class Base>
    void regenerateIfDirty(Base& base) {
        if (base.lutDirty) {
            base.generateLut();
            uploadTable();
            base.lutDirty = false;
        }
    }

private:
    std::vector<unsigned short> widened_;
    std::string tableSamplerName_;
    ErrorValue initFailure_;
};

// A GPU curve node whose table is its parameter base's, regenerated and
// uploaded when dirty.
template <class Base>
class CurveGpuNode : public CurveLutGpuNode, protected Base {
public:
    template <class... Extra>
    CurveGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context, Extra... extra)
        : CurveLutGpuNode(id, context), Base(parameters, id, extra...) {}

    using Base::getLut;
    using Base::lutDirty;

protected:
    void updateTable() override { regenerateIfDirty<Base>(*this); }
    const unsigned short* table() const override { return getLut().channel(0); }
};

using LogKGpuNode = CurveGpuNode<LogKNodeBase>;
using LogKv3GpuNode = CurveGpuNode<LogKv3NodeBase>;
using ToneMapCurveGpuNode = CurveGpuNode<ToneMapCurveNodeBase>;
using GammaCurveV3GpuNode = CurveGpuNode<GammaCurveV3NodeBase>;

// Publishes its tone table as "lutForDisplay" like its CPU twin.
class ToneMapCurveV3GpuNode : public CurveGpuNode<ToneMapCurveV3NodeBase> {
public:
    using CurveGpuNode::CurveGpuNode;
    MsgResult receiveMsg(const NamedValue& message) override;
    void publishDisplayLut(bool valid) override { publishToneTable(*this, getToneLut(), valid); }
    using ToneMapCurveV3NodeBase::displayLutDirty;
    using ToneMapCurveV3NodeBase::lutUploadDirty;

protected:
    void updateTable() override;
};

// "Camera2VideoCurve" and "Camera2VideoCurveV3"; a table of under 16 bits
// ("lutBitDepth") is widened to 65536 entries before the upload.
class Camera2VideoCurveGpuNode : public CurveGpuNode<Camera2VideoCurveNodeBase> {
public:
    using CurveGpuNode::CurveGpuNode;

protected:
    uint32_t tableDepth() const override { return getLut().depth(); }
};

// Quantisation; passes its input on (DataAccessPropagate) while disabled.
class QLutGpuNode : public CurveGpuNode<QLutNodeBase> {
public:
    using CurveGpuNode::CurveGpuNode;
    MsgResult receiveMsg(const NamedValue& message) override;
    using QLutNodeBase::direction;

    bool lutUploadPending = true;

protected:
    void updateTable() override;
    bool clampsLookup() const override { return true; }
};

class QLut16to12GpuNode : public QLutGpuNode {
public:
    QLut16to12GpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
        : QLutGpuNode(id, context, uint8_t{1}) {}
};

class QLut12to16GpuNode : public QLutGpuNode {
public:
    QLut12to16GpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
        : QLutGpuNode(id, context, uint8_t{0}) {}
};
