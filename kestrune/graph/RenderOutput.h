#pragma once

#include <boost/signals2/signal.hpp>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SarthIP/img.h"
#include "core/ElementId.h"
#include "core/ErrorValue.h"
#include "core/MetaDataMap.h"
#include "framework/DataType.h"
#include "framework/GpuTexture.h"
#include "framework/ValueData.h"
#include "graph/FrameTimingRecord.h"

class NodePortOut;

// What one render target's out port held after a frame. The metadata is the
// port's own map, valid while the graph keeps the port.
class RenderOutput {
public:
    RenderOutput(ElementIdHashedString nodeId, std::string portName, const DataType& type,
                 MetaDataMap* metaData)
        : nodeId(std::move(nodeId)),
          portName(std::move(portName)),
          type(type),
          metaData(metaData) {}
    virtual ~RenderOutput() = default;

    ElementIdHashedString nodeId;
    std::string portName;
    DataType type;
    MetaDataMap* metaData;
};

// A render output with a payload of type T: the image shares the port's
// samples and the texture its storage, values are copies.
template <class T>
class PayloadRenderOutput : public RenderOutput {
public:
    PayloadRenderOutput(ElementIdHashedString nodeId, std::string portName, const DataType& type,
                        MetaDataMap* metaData, const T& payload)
        : RenderOutput(std::move(nodeId), std::move(portName), type, metaData), payload(payload) {}

    T payload;
};

using ImageRenderOutput = PayloadRenderOutput<Brovik::img<unsigned short>>;
using TextureRenderOutput = PayloadRenderOutput<vandor::Texture>;
using BooleanRenderOutput = PayloadRenderOutput<bool>;
using DoubleRenderOutput = PayloadRenderOutput<double>;
using DoubleVecRenderOutput = PayloadRenderOutput<std::vector<double>>;
using DoublePairVecRenderOutput = PayloadRenderOutput<std::vector<std::pair<double, double>>>;
using DataTableRenderOutput = PayloadRenderOutput<VariantValueTableData>;

// The render output of the port's payload, or null for a kind without one
// (the large vectors and histograms).
std::unique_ptr<RenderOutput> createRenderOutput(NodePortOut& port);

// The outputs of one frame, with its result and timings. Entries may be null.
class RenderOutputSet {
public:
    RenderOutputSet(int32_t frameNumber, const ErrorValue& result, const FrameTimingRecord& timings)
        : frameNumber(frameNumber), result(result), timings(timings) {}
    virtual ~RenderOutputSet() = default;

    int32_t frameNumber;
    ErrorValue result;
    FrameTimingRecord timings;
    std::vector<std::unique_ptr<RenderOutput>> outputs;
};

// The signal that receivers of render outputs connect to. A receiver may throw
// an ErrorValue, which the output dispatch reports.
class RenderOutputSignal {
public:
    using Receiver = std::function<void(RenderOutputSet&)>;

    boost::signals2::connection connect(const Receiver& receiver) {
        return signal_.connect(receiver);
    }
    // Calls every receiver in connection order.
    ErrorValue emitRenderOutputSet(RenderOutputSet& set) {
        signal_(set);
        return ErrorValue();
    }

private:
    boost::signals2::signal<void(RenderOutputSet&)> signal_;
};
