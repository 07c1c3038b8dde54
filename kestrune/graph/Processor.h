#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/ElementId.h"
#include "core/ErrorValue.h"
#include "framework/NodeChannel.h"
#include "graph/Graph.h"
#include "graph/FrameTimingRecord.h"
#include "graph/ImageDefinition.h"
#include "graph/OutputDispatch.h"

class NodeComHub;

// The timing report of one frame, handed to output dispatch.
using FrameTimings = FrameTimingRecord;

// What the render manager and the frame thread pool call on a graph processor.
class Processor {
public:
    explicit Processor(NodeComHub* hub) : channel(hub) {}
    virtual ~Processor() = default;

    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    virtual ErrorValue process(const ImageDefinition& def) = 0;
    virtual ErrorValue executeNodeAction(const ElementIdHashedString& nodeId,
                                         const std::string& action) = 0;
    virtual ErrorValue setOutImages(boost::shared_ptr<OutputImageCollector> collector) = 0;

    // Target name ("<node>.<port>") -> sizes; filled for preflight requests.
    std::map<std::string, PreflightResult> preflightResults;
    // Held by process for the whole frame, and by the render manager around
    // loading a description and setting render targets.
    std::mutex lock;
    // Given to every node the processor creates.
    NodeChannel channel;
};
