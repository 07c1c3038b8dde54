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
#include "graph/ImageDefinition.h"

class NodeComHub;
class OutputImageCollector;

// The sizes of one render target's result for a preflight request.
struct PreflightResult {
    int32_t width = 0;
    int32_t height = 0;
    int32_t colours = 0;
};

// The timing report of one frame, handed to output dispatch.
struct FrameTimings {
    int32_t counts[3] = {0, 0, 0};
    double seconds[3] = {0.0, 0.0, 0.0};
    std::vector<Graph::NodeTime> nodeTimes;
};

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
