#include "framework/tests/support/FixtureNodes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "core/MemAllocator.h"

namespace kestrune_test {

namespace {

unsigned short limited(double sample) {
    return static_cast<unsigned short>(std::min(65535.0, std::max(0.0, std::round(sample))));
}

// Reads a default of the node's parameter table into the field.
template <class T>
void readDefault(const NodeMessage& parameter, T& field) {
    ErrorValue result;
    if constexpr (std::is_same<T, double>::value) {
        parameter.getDouble(result, &field);
    } else {
        parameter.getInt(result, &field);
    }
    if (result.isError()) {
        throw result;
    }
}

// Applies an int message to a non-negative field and dirties the node.
Node::MsgResult receiveCount(const Node& node, const NamedValue& message, int& field,
                             NodePortOut& out) {
    return applyMessageValue<int>(node.getId(), message, [&](int count, Node::MsgResult& result) {
        if (count < 0) {
            result.setError(Node::Failed, "%s: '%s' must not be negative",
                            node.getId().toString().c_str(), message.name.c_str());
            return;
        }
        if (count != field) {
            field = count;
            out.dirty = true;
            result.outputsDirty = true;
        }
    });
}

}  // namespace

Image makeImage(int32_t rows, int32_t columns, unsigned short value) {
    Image image(3, rows, columns, Brovik::ImgAlignment(), Oxel::Memory::StandardMemAllocator());
    for (Brovik::matrix<unsigned short>& plane : image.planes()) {
        plane.fill(value);
    }
    return image;
}

bool allSamplesAre(const Image& image, unsigned short value) {
    for (const Brovik::matrix<unsigned short>& plane : image.planes()) {
        for (int32_t r = 0; r < plane.rows(); ++r) {
            const unsigned short* row = plane.row(r);
            if (std::any_of(row, row + plane.cols(),
                            [value](unsigned short s) { return s != value; })) {
                return false;
            }
        }
    }
    return true;
}

const char* const GainNode::kType = "Gain";
const NodeMessage GainNode::kGain("gain", MessageTypeDouble, "1.0");

GainNode::GainNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                   Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcMonadic(id, alignment, allocator) {
    canDisable = true;
    inPort.dataAccessPolicy = getDataAccessPolicy();
    readDefault(kGain, gain);
}

Node::MsgResult GainNode::receiveMsg(const NamedValue& message) {
    if (message.name != kGain.name) {
        return NodeImgProcMonadic::receiveMsg(message);
    }
    return applyMessage<double>(message, [this](double newGain, MsgResult& result) {
        if (newGain != gain) {
            gain = newGain;
            outPort.dirty = true;
            result.outputsDirty = true;
        }
    });
}

void GainNode::process(NodePortOut*, const NodeProcessInfo*) {
    if (passThroughIfDisabled()) {
        return;
    }
    initOnce();
    ++processCount;
    const Image& in = inPort.getData();
    Image& out = outPort.image;
    out.resize(in.colors(), in.rows(), in.cols(), alignment, *allocator);
    for (int32_t c = 0; c < in.colors(); ++c) {
        const Brovik::matrix<unsigned short>& source = in.color(c);
        Brovik::matrix<unsigned short>& target = out.color(c);
        for (int32_t r = 0; r < source.rows(); ++r) {
            const unsigned short* from = source.row(r);
            unsigned short* to = target.row(r);
            for (int32_t x = 0; x < source.cols(); ++x) {
                to[x] = limited(from[x] * gain);
            }
        }
    }
    outPort.setMetaData(inPort.getMetaData());
    outPort.dirty = false;
}

const char* const SourceNode::kType = "Source";
const NodeMessage SourceNode::kRows("rows", MessageTypeInt, "4");
const NodeMessage SourceNode::kColumns("columns", MessageTypeInt, "4");
const NodeMessage SourceNode::kValue("value", MessageTypeInt, "0");

SourceNode::SourceNode(const ElementIdHashedString& id, const Brovik::ImgAlignment& alignment,
                       Oxel::Memory::MemAllocator* allocator)
    : NodeImgProcRootMonadic(id, alignment, allocator) {
    readDefault(kRows, rows);
    readDefault(kColumns, columns);
    readDefault(kValue, value);
}

Node::MsgResult SourceNode::receiveMsg(const NamedValue& message) {
    if (message.name == kRows.name) {
        return receiveCount(*this, message, rows, outPort);
    }
    if (message.name == kColumns.name) {
        return receiveCount(*this, message, columns, outPort);
    }
    if (message.name == kValue.name) {
        return receiveCount(*this, message, value, outPort);
    }
    return NodeImgProcRoot::receiveMsg(message);
}

void SourceNode::process(NodePortOut*, const NodeProcessInfo*) {
    initOnce();
    ++processCount;
    Image& out = outPort.image;
    out.resize(3, rows, columns, alignment, *allocator);
    for (Brovik::matrix<unsigned short>& plane : out.planes()) {
        plane.fill(limited(value));
    }
    outPort.dirty = false;
}

const char* const SumNode::kType = "Sum";

void SumNode::process(NodePortOut*, const NodeProcessInfo*) {
    initOnce();
    ++processCount;
    const Image& first = inPort0.getData();
    const Image& second = inPort1.getData();
    if (first.colors() != second.colors() || first.rows() != second.rows() ||
        first.cols() != second.cols()) {
        throw ErrorValue("%s: input images differ in size: %s != %s", getId().toString().c_str(),
                         first.toString().c_str(), second.toString().c_str());
    }
    Image& out = outPort.image;
    out.resize(first.colors(), first.rows(), first.cols(), alignment, *allocator);
    for (int32_t c = 0; c < first.colors(); ++c) {
        for (int32_t r = 0; r < first.rows(); ++r) {
            const unsigned short* a = first.color(c).row(r);
            const unsigned short* b = second.color(c).row(r);
            unsigned short* to = out.color(c).row(r);
            for (int32_t x = 0; x < first.cols(); ++x) {
                to[x] = limited(static_cast<double>(a[x]) + b[x]);
            }
        }
    }
    MetaDataMap metaData(inPort0.getMetaData());
    metaData.merge(inPort1.getMetaData());
    outPort.setMetaData(metaData);
    outPort.dirty = false;
}

}  // namespace kestrune_test
