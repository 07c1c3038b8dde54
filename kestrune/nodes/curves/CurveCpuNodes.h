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

// Node type names and the names the message debug lines give.
namespace curve_types {
inline constexpr char kLogK[] = "LogK";
inline constexpr char kLogKv3[] = "LogKv3";
inline constexpr char kToneMapCurve[] = "ToneMapCurve";
inline constexpr char kGammaCurveV3[] = "GammaCurveV3";
inline constexpr char kLogKCpuNode[] = "LogKCpuNode";
inline constexpr char kLogKv3CpuNode[] = "LogKv3CpuNode";
inline constexpr char kQLutCpuNode[] = "QLutCpuNode";
}  // namespace curve_types

// A CPU curve node of type Type whose table is its parameter base's,
// regenerated when dirty. With a LogName every message writes a debug line.
template <class Base, const char* Type = nullptr, const char* LogName = nullptr>
class CurveCpuNode : public CurveLutCpuNode, protected Base {
public:
    static constexpr const char* kType = Type;

    template <class... Extra>
    CurveCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                 Oxel::Memory::MemAllocator* allocator, Extra... extra)
        : CurveLutCpuNode(id, alignment, allocator), Base(parameters, id, extra...) {}

    MsgResult receiveMsg(const NamedValue& message) override {
        if (LogName != nullptr) {  // not constexpr: the sanitizer builds cannot fold it
            debug("%s receiving message: %s", LogName, message.name.c_str());
        }
        return CurveLutCpuNode::receiveMsg(message);
    }
    using Base::getLut;
    using Base::lutDirty;

protected:
    void updateTable() override { regenerateIfDirty<Base>(*this); }
    const unsigned short* table() const override { return getLut().channel(0); }
};

using LogKCpuNode = CurveCpuNode<LogKNodeBase, curve_types::kLogK, curve_types::kLogKCpuNode>;
using LogKv3CpuNode =
    CurveCpuNode<LogKv3NodeBase, curve_types::kLogKv3, curve_types::kLogKv3CpuNode>;
using ToneMapCurveCpuNode = CurveCpuNode<ToneMapCurveNodeBase, curve_types::kToneMapCurve>;
using GammaCurveV3CpuNode = CurveCpuNode<GammaCurveV3NodeBase, curve_types::kGammaCurveV3>;

// Publishes its 4096-entry tone table as "lutForDisplay" (saved) after each
// regeneration, and an empty table after a failed one.
class ToneMapCurveV3CpuNode : public CurveCpuNode<ToneMapCurveV3NodeBase> {
public:
    static const char* const kType;
    using CurveCpuNode::CurveCpuNode;
    MsgResult receiveMsg(const NamedValue& message) override;
    void publishDisplayLut(bool valid) override { publishToneTable(*this, getToneLut(), valid); }
    using ToneMapCurveV3NodeBase::adjustLookTable;
    using ToneMapCurveV3NodeBase::displayLutDirty;
    using ToneMapCurveV3NodeBase::getToneLut;
    using ToneMapCurveV3NodeBase::lookTable12;

protected:
    void updateTable() override;
};

// The node of "Camera2VideoCurve" and "Camera2VideoCurveV3".
class Camera2VideoCurveCpuNode : public CurveCpuNode<Camera2VideoCurveNodeBase> {
public:
    static const char* const kType;
    Camera2VideoCurveCpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                             Oxel::Memory::MemAllocator* allocator);
    MsgResult receiveMsg(const NamedValue& message) override;

protected:
    int32_t tableBitDepth() const override { return Camera2VideoCurveNodeBase::lutBitDepth; }
};

// Quantisation; its own output images always have the default alignment.
class QLutCpuNode : public CurveCpuNode<QLutNodeBase, nullptr, curve_types::kQLutCpuNode> {
public:
    using CurveCpuNode::CurveCpuNode;
    using QLutNodeBase::direction;
    using QLutNodeBase::dumpFileName;

protected:
    void updateTable() override;
    Image& produceOutput() override;
};

// "QLut16to12": 16-bit samples to 12-bit codes (direction 1).
class QLut16to12CpuNode : public QLutCpuNode {
public:
    static const char* const kType;
    QLut16to12CpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                      Oxel::Memory::MemAllocator* allocator)
        : QLutCpuNode(id, alignment, allocator, uint8_t{1}) {}
};

// "QLut12to16": 12-bit codes back to 16-bit samples (direction 0).
class QLut12to16CpuNode : public QLutCpuNode {
public:
    static const char* const kType;
    QLut12to16CpuNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                      Oxel::Memory::MemAllocator* allocator)
        : QLutCpuNode(id, alignment, allocator, uint8_t{0}) {}
};
