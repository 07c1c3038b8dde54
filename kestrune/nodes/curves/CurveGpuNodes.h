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

class LogKGpuNode : public CurveLutGpuNode, private LogKNodeBase {
public:
    LogKGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    MsgResult receiveMsg(const NamedValue& message) override;
    using LogKNodeBase::getLut;
    using LogKNodeBase::lutDirty;

protected:
    void updateTable() override { regenerateIfDirty<LogKNodeBase>(*this); }
    const unsigned short* table() const override { return getLut().channel(0); }
};

class LogKv3GpuNode : public CurveLutGpuNode, private LogKv3NodeBase {
public:
    LogKv3GpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    MsgResult receiveMsg(const NamedValue& message) override;
    using LogKv3NodeBase::getLut;
    using LogKv3NodeBase::lutDirty;

protected:
    void updateTable() override { regenerateIfDirty<LogKv3NodeBase>(*this); }
    const unsigned short* table() const override { return getLut().channel(0); }
};

class ToneMapCurveGpuNode : public CurveLutGpuNode, private ToneMapCurveNodeBase {
public:
    ToneMapCurveGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    MsgResult receiveMsg(const NamedValue& message) override;
    using ToneMapCurveNodeBase::getLut;
    using ToneMapCurveNodeBase::lutDirty;

protected:
    void updateTable() override { regenerateIfDirty<ToneMapCurveNodeBase>(*this); }
    const unsigned short* table() const override { return getLut().channel(0); }
};

// Publishes its tone table as "lutForDisplay" like its CPU twin.
class ToneMapCurveV3GpuNode : public CurveLutGpuNode, private ToneMapCurveV3NodeBase {
public:
    ToneMapCurveV3GpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    MsgResult receiveMsg(const NamedValue& message) override;
    void publishDisplayLut(bool valid) override;
    using ToneMapCurveV3NodeBase::displayLutDirty;
    using ToneMapCurveV3NodeBase::getLut;
    using ToneMapCurveV3NodeBase::lutDirty;
    using ToneMapCurveV3NodeBase::lutUploadDirty;

protected:
    void updateTable() override;
    const unsigned short* table() const override { return getLut().channel(0); }
};

class GammaCurveV3GpuNode : public CurveLutGpuNode, private GammaCurveV3NodeBase {
public:
    GammaCurveV3GpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    MsgResult receiveMsg(const NamedValue& message) override;
    using GammaCurveV3NodeBase::getLut;
    using GammaCurveV3NodeBase::lutDirty;

protected:
    void updateTable() override { regenerateIfDirty<GammaCurveV3NodeBase>(*this); }
    const unsigned short* table() const override { return getLut().channel(0); }
};

// "Camera2VideoCurve" and "Camera2VideoCurveV3"; a table of under 16 bits
// ("lutBitDepth") is widened to 65536 entries before the upload.
class Camera2VideoCurveGpuNode : public CurveLutGpuNode, private Camera2VideoCurveNodeBase {
public:
    Camera2VideoCurveGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context);
    MsgResult receiveMsg(const NamedValue& message) override;
    using Camera2VideoCurveNodeBase::getLut;
    using Camera2VideoCurveNodeBase::lutDirty;

protected:
    void updateTable() override { regenerateIfDirty<Camera2VideoCurveNodeBase>(*this); }
    const unsigned short* table() const override { return getLut().channel(0); }
    uint32_t tableDepth() const override { return getLut().depth(); }
};

// Quantisation; passes its input on (DataAccessPropagate) while disabled.
class QLutGpuNode : public CurveLutGpuNode, private QLutNodeBase {
public:
    QLutGpuNode(const ElementIdHashedString& id, vandor::GpuContext* context, uint8_t direction);
    MsgResult receiveMsg(const NamedValue& message) override;
    using QLutNodeBase::direction;
    using QLutNodeBase::getLut;
    using QLutNodeBase::lutDirty;

    bool lutUploadPending = true;

protected:
    void updateTable() override;
    const unsigned short* table() const override { return getLut().channel(0); }
    bool clampsLookup() const override { return true; }
};

class QLut16to12GpuNode : public QLutGpuNode {
public:
    QLut16to12GpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
        : QLutGpuNode(id, context, 1) {}
};

class QLut12to16GpuNode : public QLutGpuNode {
public:
    QLut12to16GpuNode(const ElementIdHashedString& id, vandor::GpuContext* context)
        : QLutGpuNode(id, context, 0) {}
};
