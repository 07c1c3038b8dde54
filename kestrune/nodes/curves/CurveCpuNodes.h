#pragma once

#include <cstdint>

#include "framework/NodeImgProcMonadic.h"
#include "framework/StripedParallelProcessor.h"
#include "nodes/curves/CurveNodeBases.h"
#include "nodes/curves/CurveNodeBasesV3.h"

// Applies a table to every sample of every plane, one stripe of rows per
// thread: out = lut[in >> (16 - lutBitDepth)]. Input and output may be the
// same memory; each sample is read before it is written.
class CurveLutProcessor : public StripedParallelProcessor {
public:
    using Image = Brovik::img<unsigned short>;

    explicit CurveLutProcessor(const Node* owner) : node(owner) {
        setStripesPerThread(kBalancedStripesPerThread);
    }
    ErrorValue processStripe(int32_t firstRow, int32_t rowCount) override;

    // Only for log lines.
    const Node* node;
    // Valid during one run only.
    const Image* inImage = nullptr;
    Image* outImage = nullptr;
    const unsigned short* lut = nullptr;
    int32_t lutBitDepth = 16;
    // The depth line is written once per stripe.
    bool logsBitDepth = false;
};

// The frame of every CPU curve node: table upkeep when the parameters
// changed, then the lookup in row stripes, in place when the graph allows it.
// Failures are thrown as "Processing failed in node <id>" in front of the
// cause, and leave the out port dirty.
class CurveLutCpuNode : public NodeImgProcMonadic {
public:
    using ParallelProcessor = CurveLutProcessor;

    // Regenerations of the table, for the checks that unchanged frames
    // regenerate nothing.
    int tableGenerations = 0;

    // The table the lookup applies, and the depth of its index.
    const unsigned short* appliedTable() const { return table(); }
    int32_t appliedBitDepth() const { return tableBitDepth(); }

protected:
    CurveLutCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                    Oxel::Memory::MemAllocator* allocator);

    void compute(NodePortOut* requestedPort, const NodeProcessInfo* info) final;
    // Brings the table up to date; throws ErrorValue.
    virtual void updateTable() = 0;
    virtual const unsigned short* table() const = 0;
    virtual int32_t tableBitDepth() const { return 16; }
    virtual Image& produceOutput() { return produceInPlaceOrLikeInput(); }

    template <class Base>
    void regenerateIfDirty(Base& base) {
        if (base.lutDirty) {
            base.generateLut();
            base.lutDirty = false;
            ++tableGenerations;
        }
    }

    ParallelProcessor worker{this};
};

class LogKCpuNode : public CurveLutCpuNode, private LogKNodeBase {
public:
    static const char* const kType;
    LogKCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                Oxel::Memory::MemAllocator* allocator);
    MsgResult receiveMsg(const NamedValue& message) override;
    using LogKNodeBase::getLut;
    using LogKNodeBase::lutDirty;

protected:
    void updateTable() override { regenerateIfDirty<LogKNodeBase>(*this); }
    const unsigned short* table() const override { return getLut().channel(0); }
};

class LogKv3CpuNode : public CurveLutCpuNode, private LogKv3NodeBase {
public:
    static const char* const kType;
    LogKv3CpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                  Oxel::Memory::MemAllocator* allocator);
    MsgResult receiveMsg(const NamedValue& message) override;
    using LogKv3NodeBase::getLut;
    using LogKv3NodeBase::lutDirty;

protected:
    void updateTable() override { regenerateIfDirty<LogKv3NodeBase>(*this); }
    const unsigned short* table() const override { return getLut().channel(0); }
};

class ToneMapCurveCpuNode : public CurveLutCpuNode, private ToneMapCurveNodeBase {
public:
    static const char* const kType;
    ToneMapCurveCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                        Oxel::Memory::MemAllocator* allocator);
    using ToneMapCurveNodeBase::getLut;
    using ToneMapCurveNodeBase::lutDirty;

protected:
    void updateTable() override { regenerateIfDirty<ToneMapCurveNodeBase>(*this); }
    const unsigned short* table() const override { return getLut().channel(0); }
};

// Publishes its 4096-entry tone table as "lutForDisplay" (saved) after each
// regeneration, and an empty table after a failed one.
class ToneMapCurveV3CpuNode : public CurveLutCpuNode, private ToneMapCurveV3NodeBase {
public:
    static const char* const kType;
    ToneMapCurveV3CpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                          Oxel::Memory::MemAllocator* allocator);
    MsgResult receiveMsg(const NamedValue& message) override;
    void publishDisplayLut(bool valid) override;
    using ToneMapCurveV3NodeBase::adjustLookTable;
    using ToneMapCurveV3NodeBase::displayLutDirty;
    using ToneMapCurveV3NodeBase::getLut;
    using ToneMapCurveV3NodeBase::getToneLut;
    using ToneMapCurveV3NodeBase::lookTable12;
    using ToneMapCurveV3NodeBase::lutDirty;

protected:
    void updateTable() override;
    const unsigned short* table() const override { return getLut().channel(0); }
};

class GammaCurveV3CpuNode : public CurveLutCpuNode, private GammaCurveV3NodeBase {
public:
    static const char* const kType;
    GammaCurveV3CpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                        Oxel::Memory::MemAllocator* allocator);
    using GammaCurveV3NodeBase::getLut;
    using GammaCurveV3NodeBase::lutDirty;

protected:
    void updateTable() override { regenerateIfDirty<GammaCurveV3NodeBase>(*this); }
    const unsigned short* table() const override { return getLut().channel(0); }
};

// The node of "Camera2VideoCurve" and "Camera2VideoCurveV3".
class Camera2VideoCurveCpuNode : public CurveLutCpuNode, private Camera2VideoCurveNodeBase {
public:
    static const char* const kType;
    Camera2VideoCurveCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                             Oxel::Memory::MemAllocator* allocator);
    MsgResult receiveMsg(const NamedValue& message) override;
    using Camera2VideoCurveNodeBase::getLut;
    using Camera2VideoCurveNodeBase::lutDirty;

protected:
    void updateTable() override { regenerateIfDirty<Camera2VideoCurveNodeBase>(*this); }
    const unsigned short* table() const override { return getLut().channel(0); }
    int32_t tableBitDepth() const override { return Camera2VideoCurveNodeBase::lutBitDepth; }
};

// Quantisation; its own output images always have the default alignment.
class QLutCpuNode : public CurveLutCpuNode, private QLutNodeBase {
public:
    QLutCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                Oxel::Memory::MemAllocator* allocator, uint8_t direction);
    MsgResult receiveMsg(const NamedValue& message) override;
    using QLutNodeBase::direction;
    using QLutNodeBase::dumpFileName;
    using QLutNodeBase::getLut;
    using QLutNodeBase::lutDirty;

protected:
    void updateTable() override;
    const unsigned short* table() const override { return getLut().channel(0); }
    Image& produceOutput() override;
};

// "QLut16to12": 16-bit samples to 12-bit codes (direction 1).
class QLut16to12CpuNode : public QLutCpuNode {
public:
    static const char* const kType;
    QLut16to12CpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                      Oxel::Memory::MemAllocator* allocator)
        : QLutCpuNode(id, alignment, allocator, 1) {}
};

// "QLut12to16": 12-bit codes back to 16-bit samples (direction 0).
class QLut12to16CpuNode : public QLutCpuNode {
public:
    static const char* const kType;
    QLut12to16CpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                      Oxel::Memory::MemAllocator* allocator)
        : QLutCpuNode(id, alignment, allocator, 0) {}
};
